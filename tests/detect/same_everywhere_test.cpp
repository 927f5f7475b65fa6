// Detection must judge a file the same way on every target: x86-64 with its
// signed char, 32-bit ARM with its unsigned char, any compiler. These digests
// of the built table and of the scores of many samples are pinned to the
// same constants on every target the suite runs on.
#include <gtest/gtest.h>

#include <cstdint>

#include "detect/txt_detect.h"
#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"
#include "tests/support/bytes.h"

namespace {

using vellora_test::Bytes;

// FNV-1a over 32-bit values, each fed as its four bytes, low byte first.
struct Digest {
  uint32_t hash = 2166136261u;
  void add(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      hash = (hash ^ ((value >> (8 * i)) & 0xFFu)) * 16777619u;
    }
  }
};

// Samples rich in the bytes each scorer cares about: runs of ASCII, zero and
// control bytes, lead and trail bytes of both double-byte sets, UTF-8 leads
// and continuations, with lengths from 1 to 2048.
Bytes sample(uint32_t seed, size_t length) {
  static constexpr uint8_t kInteresting[] = {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x41,
                                             0x7D, 0x7E, 0x7F, 0x80, 0x81, 0xA1, 0xA4, 0xAA,
                                             0xB0, 0xB5, 0xBA, 0xBF, 0xC0, 0xC4, 0xC6, 0xD7,
                                             0xDF, 0xE0, 0xE4, 0xEF, 0xF0, 0xFE, 0xFF};
  Bytes out(length);
  uint32_t x = seed;
  for (uint8_t& b : out) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = x >> 8;
    b = (r & 3) == 0 ? kInteresting[(r >> 2) % sizeof kInteresting] : static_cast<uint8_t>(r >> 4);
  }
  return out;
}

TEST(SameEverywhere, BuiltTable) {
  txt_type_init();
  Digest digest;
  for (int r = 0; r < TXT_FREQ_ROWS; ++r) {
    for (int c = 0; c < TXT_FREQ_COLS; ++c) digest.add(static_cast<uint16_t>(txt_freq_table[r][c]));
  }
  EXPECT_EQ(digest.hash, 4290132673u);
}

TEST(SameEverywhere, ScoresAndVerdicts) {
  txt_type_init();
  Digest digest;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    const Bytes bytes = sample(seed, 1 + (seed * 2654435761u) % 2048);
    const auto count = static_cast<uint32_t>(bytes.size());
    const TxtScores scores{txt_gbk_score(bytes.data(), count), txt_utf8_score(bytes.data(), count),
                           txt_unicode_score(bytes.data(), count),
                           txt_big5_score(bytes.data(), count)};
    for (int32_t value : {scores.gbk, scores.utf8, scores.unicode, scores.big5, txt_decide(scores)}) {
      digest.add(static_cast<uint32_t>(value));
    }
  }
  EXPECT_EQ(digest.hash, 825256648u);
}

}  // namespace
