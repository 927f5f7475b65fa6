#include "tools/judge/weigh.h"

namespace vellora::tool {
namespace {

using Weights = int8_t[kKinds];

// In the order of Kind: ascii, control, letter, symbol, common_han, han,
// rare_han, kana, half_kana, hangul, jamo, private_use, other, rare_hangul.
//  - Common Han characters are what Chinese and Japanese text is made of;
//    a wrong decoding gives Han characters, but mostly rare ones.
//  - Kana says Japanese: Chinese text holds none, and Korean none, so it
//    counts against both (the middle dot of foreign names, which Chinese
//    writes too, is a symbol).
//  - Half-width katakana is what Shift_JIS makes of bytes of other
//    charsets; real text hardly uses it.
//  - Hangul says Korean (its weight there depends on the text, see below),
//    its common syllables above all: a wrong decoding gives the others as
//    often; its letters standing alone are what EUC-KR makes of kana.
//  - Private use, user-defined areas, controls and scripts no CJK text
//    holds come only from a wrong decoding.
constexpr Weights kChinese = {0, -4, 0, 0, 4, -1, -3, -4, -4, -4, -4, -4, -4, -4};
constexpr Weights kJapanese = {0, -4, 0, 0, 4, -1, -4, 5, -2, -4, -4, -4, -4, -4};
//  - Korean writes its Hanja (in titles, names, older prose, some texts
//    all in Hanja) from the common characters, as Chinese does; a wrong
//    decoding gives mostly others.
constexpr Weights kKorean = {0, -4, 0, 0, 4, -1, -3, -4, -4, 4, -2, -4, -4, -1};
//  - Korean in Hanja alone, without a hangul syllable, is common characters
//    only: any other is a wrong decoding's.
constexpr Weights kHanja = {0, -4, 0, 0, 4, -4, -4, -4, -4, 4, -2, -4, -4, -1};
//  - UTF-8 beside them: a letter of any alphabet is as likely as the
//    characters of the byte charsets.
//  - UTF-16 in the wrong byte order scatters text over the code space:
//    ASCII becomes U+xx00, box drawing lands in a dozen scripts at once. So
//    ASCII counts, and so do the Han characters; letters of other
//    alphabets count for neither order. A line end or a space counts as
//    a character of text: the other order makes it U+0A00, U+2000, which
//    no text holds.
constexpr Weights kUtf8 = {0, -4, 2, 0, 4, -2, -4, 4, -2, 4, -2, -4, -4, 2};
constexpr Weights kUtf16 = {1, -4, 0, 0, 4, -2, -4, 4, -2, 4, -2, -4, -4, 0};

constexpr int kHangulKind = static_cast<int>(Kind::hangul);
constexpr int kAsciiKind = static_cast<int>(Kind::ascii);
constexpr int32_t kPerSpace = kPointsPerCharacter - 1;  // beside the 1 of ASCII

uint32_t count_of(const Reading& reading, Kind kind) {
  return reading.kinds[static_cast<int>(kind)];
}

// Korean text spaces its words (a few syllables each), and the Han
// characters it writes are common ones. A Chinese text read as EUC-KR gives
// hangul too, but in long runs with many uncommon Han characters between
// them.
bool hangul_reads_as_korean(const Reading& reading) {
  const uint32_t hangul = count_of(reading, Kind::hangul) + count_of(reading, Kind::rare_hangul);
  const uint32_t uncommon = count_of(reading, Kind::han) + count_of(reading, Kind::rare_han);
  return reading.spaces * 6 >= hangul && uncommon * 10 <= hangul;
}

}  // namespace

Weight weigh(const Reading& reading, Language language) {
  const bool hanja = language == Language::korean && count_of(reading, Kind::hangul) == 0 &&
                     count_of(reading, Kind::rare_hangul) == 0;
  const Weights& weights = language == Language::chinese    ? kChinese
                           : language == Language::japanese ? kJapanese
                           : hanja                          ? kHanja
                           : language == Language::korean   ? kKorean
                           : language == Language::utf8     ? kUtf8
                                                            : kUtf16;
  Weight total{0, 0, false};
  int32_t earned = 0;
  for (int kind = 0; kind < kKinds; ++kind) {
    int32_t weight = weights[kind];
    if (kind == kHangulKind && weight > 0 && !hangul_reads_as_korean(reading)) weight = -2;
    const auto all = static_cast<int32_t>(reading.kinds[kind]);
    if (weight > 0) {
      // A character repeated in a run earns once (ASCII too, which earns
      // in UTF-16 alone: "%%%%" is box drawing read in the wrong order).
      const int32_t once = weight * (all - static_cast<int32_t>(reading.repeated[kind]));
      if (kind == kAsciiKind) {
        total.points += once;
      } else {
        earned += once;
      }
    } else {
      total.points += weight * all;
    }
    if (weight != 0) total.weighed += reading.kinds[kind];
    total.against = total.against || (weight <= -4 && all > 0);
  }
  // A reading made of one character beyond ASCII over and over is no
  // language's text.
  if (!reading.varied && earned > kPointsPerCharacter) earned = kPointsPerCharacter;
  total.points += earned;
  if (language == Language::utf16) total.points += kPerSpace * static_cast<int32_t>(reading.spaces);
  return total;
}

}  // namespace vellora::tool
