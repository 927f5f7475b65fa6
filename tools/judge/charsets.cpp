/*
 * Linear lookups over small tables of charset entries, by type code or by library name.
 */
#include "tools/judge/charsets.h"

#include <strings.h>

namespace vellora::tool {
namespace {

// Entries here need a nonzero code: one with 0 would answer charset_of(0) in place of kUnknown.
constexpr const Charset* kByCode[] = {&kGbk, &kUtf16le, &kUtf8, &kBig5, &kUtf16be};

constexpr const Charset* kNamed[] = {
    &kGbk,     &kUtf16le,   &kUtf8,      &kBig5,      &kUtf16be,   &kGb18030,
    &kBig5Hkscs, &kShiftJis, &kEucJp,    &kEucKr,     &kCp949,     &kUtf32le,
    &kUtf32be, &kIso2022Jp, &kIso2022Kr, &kIso2022Cn, &kHz,        &kAscii};

}  // namespace

std::span<const Charset* const> named_charsets() { return kNamed; }

const Charset& charset_of(int32_t code) {
  for (const Charset* charset : kByCode) {
    if (charset->code == code) return *charset;
  }
  return kUnknown;
}

const char* iconv_name(const char* given) {
  for (const Charset* charset : kByCode) {
    // Matches name, not charset: "utf8" becomes "UTF-8", while "utf-8" falls through as given.
    if (strcasecmp(given, charset->name) == 0) return charset->charset;
  }
  // This is the caller's own pointer, valid only as long as given is.
  return given;
}

}  // namespace vellora::tool
