// The facts of bytes that the weak-verdict flags and the deeper look stand
// on: zero bytes, bytes text does not hold, the first byte above ASCII, and
// which byte order reads as UTF-16 text.
#include "tools/judge/facts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/detect/detect_test_support.h"

namespace {

using vellora::tool::Facts;
using vellora::tool::facts_of;
using vellora::tool::first_high;
using vellora::tool::holds_non_text;
using vellora::tool::Order;
using vellora::tool::utf16_reading;
using vellora_test::Bytes;
using vellora_test::encode;

Bytes repeated(const std::string& unit, size_t times) {
  Bytes bytes;
  for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  return bytes;
}

// Counts kept in 8-bit lanes must not wrap, however many bytes a count
// reaches and wherever a block of them ends.
TEST(Facts, CountsEveryZeroAndEveryByteTextDoesNotHold) {
  struct Case {
    const char* name;
    Bytes bytes;
    size_t zeros;
    size_t non_text;
  } const cases[] = {
      {"255 zeros", Bytes(255, 0), 255, 0},
      {"256 zeros", Bytes(256, 0), 256, 0},
      {"4096 zeros", Bytes(4096, 0), 4096, 0},
      {"511 controls", Bytes(511, 0x01), 0, 511},
      {"512 deletes", Bytes(512, 0x7F), 0, 512},
      {"every byte once", [] {
         Bytes all;
         for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(b));
         return all;
       }(), 1, 7 + 13 + 4 + 1},  // 0x01-0x07, 0x0E-0x1A, 0x1C-0x1F, 0x7F
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Facts facts = facts_of(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(facts.size, c.bytes.size());
    EXPECT_EQ(facts.zeros, c.zeros);
    EXPECT_EQ(facts.non_text, c.non_text);
  }
}

// Backspace (overstrike in formatted manual pages), tab, line feed,
// vertical tab, form feed, carriage return and escape are what text holds.
TEST(Facts, TheControlsOfTextAreText) {
  for (const char control : {'\b', '\t', '\n', '\v', '\f', '\r', '\x1b'}) {
    SCOPED_TRACE(static_cast<int>(control));
    const Bytes bytes = repeated(std::string(1, control) + "ab", 400);
    const Facts facts = facts_of(bytes.data(), bytes.size());
    EXPECT_EQ(facts.non_text, 0u);
    EXPECT_FALSE(holds_non_text(facts));
  }
  // Windows line ends after every word of a short-lined text.
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "中文\r\n";
  const Bytes crlf = encode("GBK", lines);
  EXPECT_FALSE(holds_non_text(facts_of(crlf.data(), crlf.size())));
}

TEST(Facts, MoreThanOneByteInTwentyThatTextDoesNotHoldIsNotText) {
  Bytes text = repeated("abcdefghijklmnopqrs", 10);  // 190 bytes
  for (size_t i = 0; i < 10; ++i) text[i * 19] = 0x01;  // one in 19
  EXPECT_TRUE(holds_non_text(facts_of(text.data(), text.size())));
  Bytes fewer = repeated("abcdefghijklmnopqrst", 10);  // 200 bytes, one in 20
  for (size_t i = 0; i < 10; ++i) fewer[i * 20] = 0x01;
  EXPECT_FALSE(holds_non_text(facts_of(fewer.data(), fewer.size())));
  Bytes one_zero = repeated("abcdefghij", 100);
  one_zero[500] = 0;
  EXPECT_TRUE(holds_non_text(facts_of(one_zero.data(), one_zero.size())));
}

TEST(Facts, TheFirstByteAboveAsciiWhereverItIs) {
  for (const size_t at : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 1000u, 4095u}) {
    SCOPED_TRACE(at);
    Bytes bytes(4096, 'a');
    bytes[at] = 0x80;
    if (at + 1 < bytes.size()) bytes[at + 1] = 0xFF;
    EXPECT_EQ(first_high(bytes.data(), bytes.size()), at);
    EXPECT_EQ(facts_of(bytes.data(), bytes.size()).first_high, at);
  }
  const Bytes ascii(4097, 0x7F);
  EXPECT_EQ(first_high(ascii.data(), ascii.size()), ascii.size());
}

TEST(Facts, Utf16ReadsAsTextInTheByteOrderItWasWrittenIn) {
  struct Case {
    const char* text;
    const char* written_in;
    bool text_either_way;
    Order order;
  } const cases[] = {
      {"Plain words, as a README has them.\n", "UTF-16LE", true, Order::little},
      {"Plain words, as a README has them.\n", "UTF-16BE", true, Order::big},
      {"床前明月光，疑是地上霜。举头望明月，低头思故乡。", "UTF-16LE", true, Order::little},
      {"床前明月光，疑是地上霜。举头望明月，低头思故乡。", "UTF-16BE", true, Order::big},
      {"認越题节香", "UTF-16LE", true, Order::unclear},  // the other order reads alike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    const Bytes bytes = encode(c.written_in, c.text);
    const auto reading = utf16_reading(bytes.data(), bytes.size());
    EXPECT_EQ(reading.text, c.text_either_way);
    EXPECT_EQ(reading.order, c.order);
  }
  Bytes noise;
  for (unsigned i = 0; i < 1024; ++i) noise.push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
  EXPECT_FALSE(utf16_reading(noise.data(), noise.size()).text);
}

}  // namespace
