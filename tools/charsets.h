// The names of an encoding: the library's type code and name, and the
// charset name that iconv and Java both accept. The tool's own answers
// (ASCII, EMPTY, BINARY) have no type code.
#pragma once

#include <stdint.h>

struct ToolCharset {
  int32_t code;         // the library's type code, or 0
  const char* name;     // the library's name ("UNICODE"), or the answer's
  const char* charset;  // for iconv and Java ("UTF-16LE")
};

extern const ToolCharset TOOL_GBK;
extern const ToolCharset TOOL_UTF16LE;
extern const ToolCharset TOOL_UTF8;
extern const ToolCharset TOOL_BIG5;
extern const ToolCharset TOOL_UTF16BE;
extern const ToolCharset TOOL_ASCII;
extern const ToolCharset TOOL_EMPTY;
extern const ToolCharset TOOL_BINARY;

// The names of a type code, 1 to 5; other codes get an UNKNOWN entry.
const ToolCharset& tool_charset_of(int32_t code);

// A --from or --to as iconv_open takes it: the library's names (GBK,
// UNICODE, UTF8, BIG5, UNICODE_BE, any case) become their charsets, and
// everything else passes unchanged. UNICODE means UTF-16LE here, as in the
// library, not what glibc's iconv calls UNICODE.
const char* tool_iconv_name(const char* given);
