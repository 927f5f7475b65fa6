#include "tools/judge/weigh.h"

namespace vellora::tool {
namespace {

using Weights = int8_t[kKinds];

// In the order of Kind: ascii, control, letter, symbol, common_han, han,
// rare_han, kana, half_kana, hangul, jamo, private_use, other.
//  - Common Han characters are what Chinese and Japanese text is made of;
//    a wrong decoding gives Han characters, but mostly rare ones.
//  - Kana says Japanese: Chinese text holds none, and Korean none.
//  - Half-width katakana is what Shift_JIS makes of bytes of other
//    charsets; real text hardly uses it.
//  - Hangul says Korean (its weight there depends on the text, see below);
//    its letters standing alone are what EUC-KR makes of kana.
//  - Private use, user-defined areas, controls and scripts no CJK text
//    holds come only from a wrong decoding.
constexpr Weights kChinese = {0, -4, 0, 0, 4, -1, -3, 0, -4, -4, -4, -4, -4};
constexpr Weights kJapanese = {0, -4, 0, 0, 4, -1, -4, 5, -2, -4, -4, -4, -4};
constexpr Weights kKorean = {0, -4, 0, 0, -1, -2, -4, -4, -4, 4, -2, -4, -4};
//  - UTF-8 beside them: a letter of any alphabet is as likely as the
//    characters of the byte charsets.
//  - UTF-16 in the wrong byte order scatters text over the code space:
//    ASCII becomes U+xx00, box drawing lands in a dozen scripts at once. So
//    ASCII counts, and so do the Han characters; letters of other
//    alphabets count for neither order.
constexpr Weights kUtf8 = {0, -4, 2, 0, 4, -2, -4, 4, -2, 4, -2, -4, -4};
constexpr Weights kUtf16 = {1, -4, 0, 0, 4, -2, -4, 4, -2, 4, -2, -4, -4};

constexpr int kHangul = static_cast<int>(Kind::hangul);

uint32_t count_of(const Reading& reading, Kind kind) {
  return reading.kinds[static_cast<int>(kind)];
}

// Korean text spaces its words (a few syllables each) and hardly writes
// Han characters today. A Chinese text read as EUC-KR gives hangul too,
// but in long runs with many Han characters between them.
bool hangul_reads_as_korean(const Reading& reading) {
  const uint32_t hangul = count_of(reading, Kind::hangul);
  const uint32_t han = count_of(reading, Kind::common_han) + count_of(reading, Kind::han) +
                       count_of(reading, Kind::rare_han);
  return reading.spaces * 6 >= hangul && han * 10 <= hangul;
}

}  // namespace

Weight weigh(const Reading& reading, Language language) {
  const Weights& weights = language == Language::chinese    ? kChinese
                           : language == Language::japanese ? kJapanese
                           : language == Language::korean   ? kKorean
                           : language == Language::utf8     ? kUtf8
                                                            : kUtf16;
  Weight total{0, 0, false};
  for (int kind = 0; kind < kKinds; ++kind) {
    int32_t weight = weights[kind];
    if (kind == kHangul && weight > 0 && !hangul_reads_as_korean(reading)) weight = -2;
    total.points += weight * static_cast<int32_t>(reading.kinds[kind]);
    if (weight != 0) total.weighed += reading.kinds[kind];
    total.against = total.against || (weight <= -4 && reading.kinds[kind] > 0);
  }
  return total;
}


}  // namespace vellora::tool
