// The names of an encoding: the library's type code and name, and the
// charset name that iconv and Java both accept. The tool's own answers
// (ASCII, EMPTY, BINARY) have no type code.
#pragma once

#include <stdint.h>

#include <span>

#include "detect/txt_detect.h"

namespace vellora::tool {

struct Charset {
  int32_t code;         // the library's type code, or 0
  const char* name;     // the library's name ("UNICODE"), or the answer's
  const char* charset;  // iconv's name ("UTF-16LE"), which Java takes for the library's five
  const char* java;     // java.nio's canonical name, or null where there is no charset
};

inline constexpr Charset kGbk = {TXT_ENCODE_GBK, "GBK", "GBK", "GBK"};
inline constexpr Charset kUtf16le = {TXT_ENCODE_UNICODE, "UNICODE", "UTF-16LE", "UTF-16LE"};
inline constexpr Charset kUtf8 = {TXT_ENCODE_UTF8, "UTF8", "UTF-8", "UTF-8"};
inline constexpr Charset kBig5 = {TXT_ENCODE_BIG5, "BIG5", "BIG5", "Big5"};
inline constexpr Charset kUtf16be = {TXT_ENCODE_UNICODE_BE, "UNICODE_BE", "UTF-16BE", "UTF-16BE"};
// What the deeper look names beyond the library's five. Shift_JIS is read
// as Windows writes it (CP932): glibc's SHIFT_JIS turns a backslash into a
// yen sign.
inline constexpr Charset kGb18030 = {0, "GB18030", "GB18030", "GB18030"};
inline constexpr Charset kBig5Hkscs = {0, "BIG5-HKSCS", "BIG5-HKSCS", "Big5-HKSCS"};
inline constexpr Charset kShiftJis = {0, "SHIFT_JIS", "CP932", "windows-31j"};
inline constexpr Charset kEucJp = {0, "EUC-JP", "EUC-JP", "EUC-JP"};
inline constexpr Charset kEucKr = {0, "EUC-KR", "EUC-KR", "EUC-KR"};
// Korean as Windows writes it: EUC-KR and the syllables EUC-KR lacks.
inline constexpr Charset kCp949 = {0, "CP949", "CP949", "x-windows-949"};
inline constexpr Charset kUtf32le = {0, "UTF-32LE", "UTF-32LE", "UTF-32LE"};
inline constexpr Charset kUtf32be = {0, "UTF-32BE", "UTF-32BE", "UTF-32BE"};
// The 7-bit charsets of mail and news, whose escape sequences switch between
// ASCII and a double-byte set. glibc's iconv has no HZ, and Java none
// either: the tool unwraps HZ into the GB2312 bytes iconv reads.
inline constexpr Charset kIso2022Jp = {0, "ISO-2022-JP", "ISO-2022-JP", "ISO-2022-JP"};
inline constexpr Charset kIso2022Kr = {0, "ISO-2022-KR", "ISO-2022-KR", "ISO-2022-KR"};
inline constexpr Charset kIso2022Cn = {0, "ISO-2022-CN", "ISO-2022-CN", "ISO-2022-CN"};
inline constexpr Charset kHz = {0, "HZ-GB-2312", "HZ-GB-2312", nullptr};
inline constexpr Charset kAscii = {0, "ASCII", "ASCII", "US-ASCII"};
inline constexpr Charset kEmpty = {0, "EMPTY", "EMPTY", nullptr};
inline constexpr Charset kBinary = {0, "BINARY", "BINARY", nullptr};
inline constexpr Charset kUnknown = {0, "UNKNOWN", "UNKNOWN", nullptr};  // text in none of these

// Every charset the deeper look answers with, the library's five first.
std::span<const Charset* const> named_charsets();

// The names of a type code, 1 to 5; other codes get an UNKNOWN entry.
const Charset& charset_of(int32_t code);

// A --from or --to as iconv_open takes it: the library's names (GBK,
// UNICODE, UTF8, BIG5, UNICODE_BE, any case) become their charsets, and
// everything else passes unchanged. UNICODE means UTF-16LE here, as in the
// library, not what glibc's iconv calls UNICODE.
const char* iconv_name(const char* given);

}  // namespace vellora::tool
