// What a character is to the judgement of a decoding: the kinds of
// character that CJK text and the text around it are made of, and those
// that only a wrong decoding gives.
#pragma once

#include <stdint.h>

namespace vellora::tool {

enum class Kind : uint8_t {
  ascii,        // printable ASCII, tab, line feed, form feed, carriage return
  control,      // the other C0 controls, DEL and the C1 controls
  letter,       // alphabets: Latin beyond ASCII, Greek, Cyrillic, Arabic, Thai, ...
  symbol,       // punctuation, symbols, box drawing, CJK punctuation, full-width forms
  common_han,   // a Han character on the library's lists of the most frequent
  han,          // another unified ideograph of the Basic Multilingual Plane
  rare_han,     // extension A and beyond, compatibility ideographs, radicals
  kana,         // hiragana and full-width katakana
  half_kana,    // half-width katakana
  hangul,       // syllables
  jamo,         // the letters of hangul standing alone
  private_use,  // private use, user-defined, surrogates, noncharacters, U+FFFD
  other,        // scripts that text with CJK in it does not hold, and unassigned blocks
};

inline constexpr int kKinds = 13;

Kind kind_of(uint32_t code_point);

// Whether the character is on the library's lists of the most frequent
// Chinese characters (simplified and traditional).
bool is_common_han(uint32_t code_point);

}  // namespace vellora::tool
