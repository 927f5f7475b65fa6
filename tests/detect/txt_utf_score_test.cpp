// UTF-8 and UTF-16 scores of byte samples, with the lines they log. Samples
// sit at the end of a read-only page before an inaccessible one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/txt_score.h"
#include "tests/support/bytes.h"
#include "tests/support/guarded_bytes.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::concat;
using vellora_test::GuardedBytes;
using vellora_test::hex;
using vellora_test::LogCapture;
using vellora_test::LogLine;
using vellora_test::repeat;
using vellora_test::verbose;

// n bytes of letters with `ones` bytes 01 spread among them.
Bytes letters_with_controls(size_t n, size_t ones) {
  Bytes out(n, 'a');
  // The step is a whole number, so the last index, (ones - 1) * (n / ones), stays below n: 123 in
  // 2048 bytes stand 16 apart and end at 1952. The places differ only while ones is no more than
  // n, and the count is then exact.
  for (size_t k = 0; k < ones; ++k) out[k * (n / ones)] = 0x01;
  return out;
}

Bytes cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// One row of either table. The lines logged must equal `lines` in number, order and text, so an
// empty list demands silence.
struct Case {
  const char* what;
  Bytes sample;
  int32_t score;
  std::vector<LogLine> lines;
};

TEST(Utf8Score, ScoresAndLines) {
  const Bytes e4b8ad = hex("E4 B8 AD");
  // The line gives the ratio in percent, rounded down, then the sequence bytes, then all bytes
  // that are not plain. Ten sequences and FF make 30 of 31, 96, which scores 0; 31 sequences and
  // FF make 93 of 94, 98, which is the score itself. 683 sequences are 2049 bytes, so the cut to
  // 2048 leaves 682 whole ones (2046 bytes) and two bytes over. With plain bytes alone, or none,
  // the score is 100 and nothing is logged.
  const Case cases[] = {
      {"ASCII text: no line", hex("68 65 6C 6C 6F 20 77 6F 72 6C 64 0A"), 100, {}},
      {"no bytes at all: no line", {}, 100, {}},
      {"tabs, line feeds, carriage returns", repeat(hex("09 0A 0D"), 30), 100, {}},
      {"a tilde is not plain", hex("61 7E 62"), 0, {verbose("utf8:0, 0, 1")}},
      {"DEL is not plain", hex("7F"), 0, {verbose("utf8:0, 0, 1")}},
      {"one two-byte sequence", hex("C6 A1"), 100, {verbose("utf8:100, 2, 2")}},
      {"a two-byte lead cut short by the end", hex("61 C6"), 0, {verbose("utf8:0, 0, 1")}},
      {"C0 and C1 lead two-byte sequences", hex("C0 80 C1 BF"), 100, {verbose("utf8:100, 4, 4")}},
      {"ratio 96 on 30 sequence bytes: not enough",
       concat(repeat(e4b8ad, 10), hex("FF")), 0, {verbose("utf8:96, 30, 31")}},
      {"ratio 98 on 93 sequence bytes",
       concat(repeat(e4b8ad, 31), hex("FF")), 98, {verbose("utf8:98, 93, 94")}},
      {"2048 bytes, the last sequence cut short",
       cut(repeat(e4b8ad, 683), 2048), 99, {verbose("utf8:99, 2046, 2048")}},
      {"four-byte sequences are not recognised",
       repeat(hex("F0 9F 98 80"), 5), 0, {verbose("utf8:0, 0, 20")}},
      {"stray continuations", hex("80 BF 41"), 0, {verbose("utf8:0, 0, 2")}},
      {"UTF-16 code units 4E2D 6587", repeat(hex("2D 4E 87 65"), 50), 0,
       {verbose("utf8:0, 0, 50")}},
  };
  LogCapture log;
  for (const Case& c : cases) {
    // The capture outlives the row, so without this a row would be compared with the lines of
    // those before it too.
    log.clear();
    const GuardedBytes sample(c.sample);
    EXPECT_EQ(txt_utf8_score(sample.data(), sample.count()), c.score) << c.what;
    EXPECT_EQ(log.lines(), c.lines) << c.what;
  }
}

TEST(Utf8Score, ASequenceCutByTheCountIsNotRecognised) {
  const GuardedBytes sample(hex("E4 B8 AD"));
  LogCapture log;
  // The third byte is there and readable, and would complete the sequence. No fault would show a
  // read past the count here; the score and the line have to.
  EXPECT_EQ(txt_utf8_score(sample.data(), 2), 0);
  EXPECT_EQ(log.lines(), std::vector<LogLine>{verbose("utf8:0, 0, 2")});
}

TEST(UnicodeScore, ScoresAndLines) {
  // Unlike UTF-8, each row logs a line, even for no bytes. Without a zero byte the number is the
  // control bytes in percent, rounded down: 123 of 2048 is 6 and scores 100, 122 is 5 and scores
  // 0. A zero byte makes it 100 whatever came before.
  const Case cases[] = {
      {"ASCII text", hex("68 65 6C 6C 6F 20 77 6F 72 6C 64 0A"), 0, {verbose("unicode:0")}},
      {"a zero byte decides", hex("61 62 00 63 64"), 100, {verbose("unicode:100")}},
      {"a zero byte after control bytes", hex("01 01 00"), 100, {verbose("unicode:100")}},
      {"100 bytes, six 01", letters_with_controls(100, 6), 100, {verbose("unicode:6")}},
      {"100 bytes, five 01", letters_with_controls(100, 5), 0, {verbose("unicode:5")}},
      {"2048 bytes, 123 01", letters_with_controls(2048, 123), 100, {verbose("unicode:6")}},
      {"2048 bytes, 122 01", letters_with_controls(2048, 122), 0, {verbose("unicode:5")}},
      {"tabs, line feeds, carriage returns", repeat(hex("09 0A 0D"), 30), 0,
       {verbose("unicode:0")}},
      {"every control byte but 09 0A 0D counts",
       hex("01 02 03 04 05 06 07 08 0B 0C 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"),
       100, {verbose("unicode:100")}},
      {"DEL and high bytes are no control bytes", repeat(hex("7F 80 FF 20"), 25), 0,
       {verbose("unicode:0")}},
      {"UTF-16 code units 4E2D 6587", repeat(hex("2D 4E 87 65"), 50), 0, {verbose("unicode:0")}},
      {"no bytes at all", {}, 0, {verbose("unicode:0")}},
  };
  LogCapture log;
  for (const Case& c : cases) {
    log.clear();
    const GuardedBytes sample(c.sample);
    EXPECT_EQ(txt_unicode_score(sample.data(), sample.count()), c.score) << c.what;
    EXPECT_EQ(log.lines(), c.lines) << c.what;
  }
}

TEST(UnicodeScore, AZeroPastTheCountIsNotSeen) {
  const GuardedBytes sample(hex("61 62 00"));
  LogCapture log;
  // The zero is readable but lies outside the two bytes counted; were it seen, the score would be
  // 100.
  EXPECT_EQ(txt_unicode_score(sample.data(), 2), 0);
  EXPECT_EQ(log.lines(), std::vector<LogLine>{verbose("unicode:0")});
}

}  // namespace
