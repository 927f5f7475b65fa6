// A decoding told by what it is: whether it decodes, where it stops, and how
// many characters of each kind it gives, each seen beside its neighbours.
#include "tools/judge/reading.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/detect/detect_test_support.h"

namespace {

using vellora::tool::Kind;
using vellora::tool::read_as;
using vellora::tool::Reading;
using vellora_test::Bytes;
using vellora_test::encode;

uint32_t count(const Reading& reading, Kind kind) { return reading.kinds[static_cast<int>(kind)]; }

Bytes plus(Bytes bytes, std::initializer_list<uint8_t> more) {
  bytes.insert(bytes.end(), more);
  return bytes;
}

TEST(Reading, CountsTheCharactersOfEachKind) {
  const Bytes bytes = encode("GB18030", "中文 text，ひらがな한국\n");
  const Reading reading = read_as("GB18030", bytes.data(), bytes.size(), false);
  EXPECT_TRUE(reading.clean);
  EXPECT_EQ(reading.decoded, bytes.size());
  EXPECT_EQ(count(reading, Kind::han), 2u);
  EXPECT_EQ(count(reading, Kind::kana), 4u);
  EXPECT_EQ(count(reading, Kind::hangul), 2u);
  EXPECT_EQ(count(reading, Kind::symbol), 1u);  // the full-width comma
  EXPECT_EQ(count(reading, Kind::ascii), 6u);
  EXPECT_EQ(reading.ascii, 6u);
}

TEST(Reading, StopsAtTheFirstByteThatDoesNotDecode) {
  const Bytes text = encode("GBK", "中文");
  const Bytes cut = plus(text, {0xD6});  // the first byte of 中 alone
  struct Case {
    const char* name;
    Bytes bytes;
    bool cut;
    bool clean;
    size_t decoded;
  } const cases[] = {
      {"invalid", plus(text, {0x81, 0x20, 0xD6, 0xD0}), false, false, 4},
      {"cut short, more follows", cut, true, true, 5},
      {"cut short, the end", cut, false, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading reading = read_as("GBK", c.bytes.data(), c.bytes.size(), c.cut);
    EXPECT_EQ(reading.clean, c.clean);
    EXPECT_EQ(reading.decoded, c.decoded);
    EXPECT_EQ(count(reading, Kind::han), 2u);
  }
  const Reading unknown = read_as("NO-SUCH-CHARSET", text.data(), text.size(), false);
  EXPECT_FALSE(unknown.clean);
  EXPECT_EQ(unknown.decoded, 0u);
}

// A reading that does not decode whole is not scored: what it read before
// its first bad byte is weighed, where it is, by reading those bytes again,
// which decode whole into the same characters.
TEST(Reading, AReadingThatDoesNotDecodeIsWeighedByItsBytesReadAgain) {
  using vellora::tool::kEveryModel;
  using vellora::tool::kModels;
  std::string long_text;
  for (int i = 0; i < 1500; ++i) long_text += "中文的文字，";  // several pieces of characters
  struct Case {
    const char* name;
    const char* charset;
    Bytes bytes;
    bool cut;
  } const cases[] = {
      {"a bad byte after text", "GBK", plus(encode("GBK", "中文的文字 text"), {0x81, 0x20}), false},
      {"a bad byte after pieces of text", "UTF-8", plus(encode("UTF-8", long_text), {0xFF}), true},
      {"cut short at the end", "BIG5", plus(encode("BIG5", "中文的文字"), {0xA4}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading unclean =
        read_as(c.charset, c.bytes.data(), c.bytes.size(), c.cut, 'x', kEveryModel);
    ASSERT_FALSE(unclean.clean);
    for (int m = 0; m < kModels; ++m) EXPECT_EQ(unclean.score.cost[m], 0) << m;
    const Reading again =
        read_as(c.charset, c.bytes.data(), unclean.decoded, false, 'x', kEveryModel);
    EXPECT_TRUE(again.clean);
    EXPECT_EQ(again.decoded, unclean.decoded);
    for (int k = 0; k < vellora::tool::kKinds; ++k) {
      EXPECT_EQ(again.kinds[k], unclean.kinds[k]) << k;
    }
    EXPECT_GT(vellora::tool::best_cost(again.score), 0);
  }
}

// Decoded a piece at a time: the characters of long input are scored as
// they are one after another, across the pieces, as a whole array of them
// is; and the character given as before is the first one's neighbour.
TEST(Reading, LongInputIsScoredAsItsCharactersOneAfterAnother) {
  using vellora::tool::kEveryModel;
  using vellora::tool::kModels;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "中文a，한국";
  const Bytes bytes = encode("UTF-8", text);
  const Reading reading = read_as("UTF-8", bytes.data(), bytes.size(), false, 'x', kEveryModel);
  EXPECT_TRUE(reading.clean);
  std::u32string characters = U"x";
  for (int i = 0; i < 3000; ++i) characters += U"中文a，한국";
  vellora::tool::Score whole = vellora::tool::start_score(kEveryModel);
  vellora::tool::score_characters(whole, reinterpret_cast<const uint32_t*>(characters.data()),
                                  characters.size());
  for (int m = 0; m < kModels; ++m) EXPECT_EQ(reading.score.cost[m], whole.cost[m]) << m;
  EXPECT_EQ(reading.score.ascii, whole.ascii - 1);  // 'x' is the caller's
  EXPECT_LT(reading.score.ascii_cost, whole.ascii_cost);
  EXPECT_EQ(reading.ascii, 3000u);
}

}  // namespace
