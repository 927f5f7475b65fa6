// What a reading is worth as text of a language: the characters its text is
// made of count for it, those only a wrong decoding gives against it.
#include "tools/judge/weigh.h"

#include <gtest/gtest.h>

namespace {

using vellora::tool::Kind;
using vellora::tool::Language;
using vellora::tool::Reading;
using vellora::tool::weigh;

Reading of(std::initializer_list<std::pair<Kind, uint32_t>> kinds, uint32_t spaces = 0) {
  Reading reading{};
  reading.clean = true;
  for (const auto& [kind, n] : kinds) reading.kinds[static_cast<int>(kind)] += n;
  reading.spaces = spaces;
  reading.first_beyond = 0x4E00;
  reading.varied = true;  // many characters, not one over and over
  return reading;
}

TEST(Weigh, EachLanguageCountsTheCharactersItsTextIsMadeOf) {
  struct Case {
    const char* name;
    Reading reading;
    Language language;
    bool for_it;   // points above 0
    bool against;  // a character only a wrong decoding gives
  } const cases[] = {
      {"common Han, Chinese", of({{Kind::common_han, 10}}), Language::chinese, true, false},
      {"kana, Japanese", of({{Kind::kana, 10}}), Language::japanese, true, false},
      {"spaced hangul, Korean", of({{Kind::hangul, 10}}, 3), Language::korean, true, false},
      {"hangul in long runs, Korean", of({{Kind::hangul, 10}}), Language::korean, false, false},
      // The Han characters a wrong decoding gives are mostly uncommon ones;
      // Korean's Hanja are common ones.
      {"hangul among many uncommon Han, Korean",
       of({{Kind::hangul, 10}, {Kind::han, 5}}, 3), Language::korean, false, false},
      {"hangul with common Hanja, Korean",
       of({{Kind::hangul, 10}, {Kind::common_han, 5}}, 3), Language::korean, true, false},
      {"rare Han, Chinese", of({{Kind::rare_han, 10}}), Language::chinese, false, false},
      {"half-width kana, Japanese", of({{Kind::half_kana, 10}}), Language::japanese, false, false},
      {"private use, Chinese", of({{Kind::common_han, 10}, {Kind::private_use, 1}}),
       Language::chinese, true, true},
      {"another script, Japanese", of({{Kind::kana, 10}, {Kind::other, 1}}), Language::japanese,
       true, true},
      {"controls, UTF-16", of({{Kind::ascii, 10}, {Kind::control, 1}}), Language::utf16, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto weight = weigh(c.reading, c.language);
    EXPECT_EQ(weight.points > 0, c.for_it) << weight.points;
    EXPECT_EQ(weight.against, c.against);
  }
}

// The byte charsets share their ASCII, so it tells none of them apart; the
// two byte orders of UTF-16 do not share it.
TEST(Weigh, AsciiCountsOnlyBetweenTheByteOrdersOfUtf16) {
  const Reading ascii = of({{Kind::ascii, 100}});
  for (const Language language : {Language::chinese, Language::japanese, Language::korean,
                                  Language::utf8}) {
    EXPECT_EQ(weigh(ascii, language).points, 0);
  }
  EXPECT_GT(weigh(ascii, Language::utf16).points, 0);
}

// Symbols, punctuation and box drawing are in every charset at different
// codes: they count for no reading.
TEST(Weigh, SymbolsCountForNeitherSide) {
  const Reading symbols = of({{Kind::symbol, 100}});
  for (const Language language : {Language::chinese, Language::japanese, Language::korean,
                                  Language::utf8, Language::utf16}) {
    const auto weight = weigh(symbols, language);
    EXPECT_EQ(weight.points, 0);
    EXPECT_EQ(weight.weighed, 0u);
  }
}

}  // namespace
