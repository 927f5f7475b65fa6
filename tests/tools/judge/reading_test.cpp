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

TEST(Reading, CountsTheCharactersOfEachKindAndTheSpaces) {
  const Bytes bytes = encode("GB18030", "中文 text，ひらがな한국\n");
  const Reading reading = read_as("GB18030", bytes.data(), bytes.size(), false);
  EXPECT_TRUE(reading.clean);
  EXPECT_EQ(reading.decoded, bytes.size());
  EXPECT_EQ(count(reading, Kind::common_han), 2u);
  EXPECT_EQ(count(reading, Kind::kana), 4u);
  EXPECT_EQ(count(reading, Kind::hangul), 2u);
  EXPECT_EQ(count(reading, Kind::symbol), 1u);  // the full-width comma
  EXPECT_EQ(count(reading, Kind::ascii), 6u);
  EXPECT_EQ(reading.ascii, 6u);
  EXPECT_EQ(reading.spaces, 2u);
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
    EXPECT_EQ(count(reading, Kind::common_han), 2u);
  }
  const Reading unknown = read_as("NO-SUCH-CHARSET", text.data(), text.size(), false);
  EXPECT_FALSE(unknown.clean);
  EXPECT_EQ(unknown.decoded, 0u);
}

// What a Latin-1 letter and the ASCII letter after it make in GBK stands
// alone inside an ASCII word: no text holds that, so it is other.
TEST(Reading, ACharacterAloneInsideAnAsciiWordIsOther) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t before;
    uint32_t common_han;
    uint32_t other;
  } const cases[] = {
      {"Biblioth\xE8que read as GBK", {'B', 'i', 'b', 0xE8, 'q', 'u', 'e'}, 0, 0, 1},
      {"common, between two letters", plus({'a'}, {0xD6, 0xD0, 'b'}), 0, 0, 1},
      {"common, a letter after it only", {0xD6, 0xD0, 'b'}, 0, 1, 0},
      {"common, the letter before it given", {0xD6, 0xD0, 'b'}, 'a', 0, 1},
      {"a run of them", plus({'a'}, {0xD6, 0xD0, 0xCE, 0xC4, 'b'}), 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading reading = read_as("GBK", c.bytes.data(), c.bytes.size(), false, c.before);
    EXPECT_TRUE(reading.clean);
    EXPECT_EQ(count(reading, Kind::common_han), c.common_han);
    EXPECT_EQ(count(reading, Kind::other), c.other);
  }
}

// Decoded a piece at a time: a character at the end of a piece is still
// seen beside the first of the next.
TEST(Reading, CharactersAreSeenBesideTheirNeighboursAcrossLongInput) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "中a";
  const Bytes bytes = encode("GBK", text);
  const Reading reading = read_as("GBK", bytes.data(), bytes.size(), false);
  EXPECT_TRUE(reading.clean);
  EXPECT_EQ(count(reading, Kind::common_han), 1u);  // the first: no letter before it
  EXPECT_EQ(count(reading, Kind::other), 9999u);
  EXPECT_EQ(reading.ascii, 10000u);
}

}  // namespace
