// What a reading is worth as text: points for each character by its kind,
// weighed for the language whose text the charset writes. A character that
// real text of that language is made of earns points, one that only a wrong
// decoding gives costs them, and punctuation, symbols and box drawing count
// for neither side (tables and symbols are in every charset, at different
// codes).
#pragma once

#include <stdint.h>

#include "tools/judge/reading.h"

namespace vellora::tool {

// utf8: any script, read from UTF-8 beside the byte charsets; utf16: any
// script, read from UTF-16 in one byte order against the other.
enum class Language { chinese, japanese, korean, utf8, utf16 };

// About this many points a character of real text earns.
inline constexpr int32_t kPointsPerCharacter = 4;

struct Weight {
  int32_t points;
  uint32_t weighed;  // the characters that earned or cost points
  bool against;      // a character only a wrong decoding gives
};

// The reading's points. The byte charsets' readings share their ASCII, so
// it counts for none of them; the two byte orders of UTF-16 do not.
Weight weigh(const Reading& reading, Language language);

}  // namespace vellora::tool
