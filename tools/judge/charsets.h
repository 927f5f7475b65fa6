// The names of an encoding: the library's type code and name, and the
// charset name that iconv and Java both accept. The tool's own answers
// (ASCII, EMPTY, BINARY) have no type code.
#pragma once

#include <stdint.h>

#include "detect/txt_detect.h"

namespace vellora::tool {

struct Charset {
  int32_t code;         // the library's type code, or 0
  const char* name;     // the library's name ("UNICODE"), or the answer's
  const char* charset;  // for iconv and Java ("UTF-16LE")
};

inline constexpr Charset kGbk = {TXT_ENCODE_GBK, "GBK", "GBK"};
inline constexpr Charset kUtf16le = {TXT_ENCODE_UNICODE, "UNICODE", "UTF-16LE"};
inline constexpr Charset kUtf8 = {TXT_ENCODE_UTF8, "UTF8", "UTF-8"};
inline constexpr Charset kBig5 = {TXT_ENCODE_BIG5, "BIG5", "BIG5"};
inline constexpr Charset kUtf16be = {TXT_ENCODE_UNICODE_BE, "UNICODE_BE", "UTF-16BE"};
// What the deeper look names beyond the library's five. Shift_JIS is read
// as Windows writes it (CP932): glibc's SHIFT_JIS turns a backslash into a
// yen sign.
inline constexpr Charset kGb18030 = {0, "GB18030", "GB18030"};
inline constexpr Charset kBig5Hkscs = {0, "BIG5-HKSCS", "BIG5-HKSCS"};
inline constexpr Charset kShiftJis = {0, "SHIFT_JIS", "CP932"};
inline constexpr Charset kEucJp = {0, "EUC-JP", "EUC-JP"};
inline constexpr Charset kEucKr = {0, "EUC-KR", "EUC-KR"};
inline constexpr Charset kAscii = {0, "ASCII", "ASCII"};
inline constexpr Charset kEmpty = {0, "EMPTY", "EMPTY"};
inline constexpr Charset kBinary = {0, "BINARY", "BINARY"};
inline constexpr Charset kUnknown = {0, "UNKNOWN", "UNKNOWN"};  // text in none of these

// The names of a type code, 1 to 5; other codes get an UNKNOWN entry.
const Charset& charset_of(int32_t code);

// A --from or --to as iconv_open takes it: the library's names (GBK,
// UNICODE, UTF8, BIG5, UNICODE_BE, any case) become their charsets, and
// everything else passes unchanged. UNICODE means UTF-16LE here, as in the
// library, not what glibc's iconv calls UNICODE.
const char* iconv_name(const char* given);

}  // namespace vellora::tool
