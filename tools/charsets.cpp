/*
 * Maps between the library's type codes, its own names and the names iconv takes, by linear search
 * over one small table of constant entries. A lookup that finds nothing does not fail: a code gets
 * the UNKNOWN entry, a name comes back as given.
 */
#include "tools/charsets.h"

#include <strings.h>

#include "detect/txt_detect.h"

extern const ToolCharset TOOL_GBK = {TXT_ENCODE_GBK, "GBK", "GBK"};
extern const ToolCharset TOOL_UTF16LE = {TXT_ENCODE_UNICODE, "UNICODE", "UTF-16LE"};
extern const ToolCharset TOOL_UTF8 = {TXT_ENCODE_UTF8, "UTF8", "UTF-8"};
extern const ToolCharset TOOL_BIG5 = {TXT_ENCODE_BIG5, "BIG5", "BIG5"};
extern const ToolCharset TOOL_UTF16BE = {TXT_ENCODE_UNICODE_BE, "UNICODE_BE", "UTF-16BE"};
extern const ToolCharset TOOL_ASCII = {0, "ASCII", "ASCII"};
extern const ToolCharset TOOL_EMPTY = {0, "EMPTY", "EMPTY"};
extern const ToolCharset TOOL_BINARY = {0, "BINARY", "BINARY"};

namespace {

// The entries with code 0 stay out, so tool_charset_of(0) answers UNKNOWN and not ASCII.
constexpr const ToolCharset* kByCode[] = {&TOOL_GBK, &TOOL_UTF16LE, &TOOL_UTF8, &TOOL_BIG5,
                                          &TOOL_UTF16BE};

const ToolCharset kUnknown = {0, "UNKNOWN", "UNKNOWN"};

}  // namespace

const ToolCharset& tool_charset_of(int32_t code) {
  for (const ToolCharset* charset : kByCode) {
    if (charset->code == code) return *charset;
  }
  return kUnknown;
}

const char* tool_iconv_name(const char* given) {
  for (const ToolCharset* charset : kByCode) {
    if (strcasecmp(given, charset->name) == 0) return charset->charset;
  }
  return given;
}
