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
  han,          // a unified ideograph of the Basic Multilingual Plane
  rare_han,     // extension A and beyond, compatibility ideographs, radicals
  kana,         // hiragana and full-width katakana
  half_kana,    // half-width katakana
  hangul,       // syllables
  jamo,         // the letters of hangul standing alone
  private_use,  // private use, user-defined, surrogates, noncharacters, U+FFFD
  other,        // scripts that text with CJK in it does not hold, and unassigned blocks
};

inline constexpr int kKinds = 12;

// The unified ideographs of the Basic Multilingual Plane.
inline constexpr uint32_t kHanFirst = 0x4E00;
inline constexpr uint32_t kHanLast = 0x9FFF;

// Beyond ASCII and the unified ideographs.
Kind kind_of_rest(uint32_t code_point);

inline Kind kind_of(uint32_t code_point) {
  if (code_point < 0x80) {
    if (code_point >= 0x20 && code_point < 0x7F) return Kind::ascii;
    const bool text = code_point == '\t' || code_point == '\n' || code_point == '\f' ||
                      code_point == '\r';
    return text ? Kind::ascii : Kind::control;
  }
  if (code_point - kHanFirst <= kHanLast - kHanFirst) return Kind::han;
  return kind_of_rest(code_point);
}

// A to Z, in either case.
inline bool is_ascii_letter(uint32_t c) { return (c | 0x20) - 'a' <= 'z' - 'a'; }

}  // namespace vellora::tool
