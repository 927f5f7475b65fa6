// GBK and Big5 scores of byte samples. Every sample sits at the end of a
// read-only page before an inaccessible one, so a read past the count or any
// write would kill the test.

#include <gtest/gtest.h>

#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"
#include "tests/support/bytes.h"
#include "tests/support/guarded_bytes.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::GuardedBytes;
using vellora_test::hex;
using vellora_test::LogCapture;
using vellora_test::repeat;

struct Case {
  const char* what;
  Bytes sample;
  int32_t gbk;
  int32_t big5;
};

class DbcsScore : public ::testing::Test {
 protected:
  void SetUp() override { txt_type_init(); }
};

TEST_F(DbcsScore, ScoresOfSamples) {
  const Case cases[] = {
      {"bytes below 7E only", hex("00 09 0A 41 7A 7D"), 50, 50},
      {"no bytes at all", {}, 50, 50},
      {"7E 7E: the second is skipped, no pair", hex("7E 7E"), 25, 25},
      {"7F alone", hex("7F"), 25, 25},
      {"a lead in the last position", hex("61 62 63 B0"), 25, 25},
      {"7E is no trail", hex("81 7E"), 25, 25},
      {"GBK low trail 40, weight 0", hex("81 40"), 50, 25},
      {"GBK low trail 7D, weight 0", hex("81 7D"), 50, 25},
      {"GBK high trail 80, weight 0", hex("81 80"), 50, 25},
      {"GBK high trail FE, weight 0", hex("81 FE"), 50, 25},
      {"FF is no trail", hex("81 FF"), 25, 25},
      {"A1 40: weight 0 in both, no bonus", hex("A1 40"), 50, 50},
      {"C6 A1: GBK bonus for B0-D7, Big5 row 37 none", hex("C6 A1"), 69, 50},
      {"A4 A1: Big5 bonus for row 3, GBK none", hex("A4 A1"), 50, 69},
      {"A4 40: Big5 weight 596, GBK weight 97", hex("A4 40"), 59, 109},
      {"B5 C5 x1024: GBK weight 600 plus bonus", repeat(hex("B5 C5"), 1024), 129, 69},
      {"B5 C4 x1024: GBK reads 548 plus bonus", repeat(hex("B5 C4"), 1024), 124, 69},
      {"AA BA x1024: Big5 weight 600", repeat(hex("AA BA"), 1024), 50, 109},
      {"FF x2048: 1025 candidates, no pair", repeat(hex("FF"), 2048), 0, 0},
  };
  LogCapture log;
  for (const Case& c : cases) {
    const GuardedBytes sample(c.sample);
    EXPECT_EQ(txt_gbk_score(sample.data(), sample.count()), c.gbk) << c.what;
    EXPECT_EQ(txt_big5_score(sample.data(), sample.count()), c.big5) << c.what;
  }
  EXPECT_TRUE(log.lines().empty()) << "the double-byte scorers write no line";
}

TEST_F(DbcsScore, OnlyTheFirstCountBytesCount) {
  // The same bytes with the pair's trail cut off by the count.
  const GuardedBytes sample(hex("AA BA"));
  EXPECT_EQ(txt_big5_score(sample.data(), 1), 25);
  EXPECT_EQ(txt_gbk_score(sample.data(), 1), 25);
}

}  // namespace
