// Every counting path built for this processor gives the counters of the
// plain one-byte-at-a-time counting loops: on random samples made of the
// bytes around every class boundary, at every count from 1 to 2048, at every
// alignment, and on real text. Samples end where an inaccessible page
// begins, so a read past the count faults. (The scores made of the counters
// are worked out by hand in txt_detect_test.cpp and the scorers' tests.)
#include "detect/txt_score_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "detect/txt_detect.h"
#include "detect/txt_freq_table.h"
#include "tests/detect/detect_test_support.h"
#include "tests/detect/txt_score_reference.h"
#include "tests/support/bytes.h"
#include "tests/support/guarded_bytes.h"

namespace vellora::detect {
// Names the path in test listings.
void PrintTo(const ScorePath& path, std::ostream* out) { *out << path.name; }
}  // namespace vellora::detect

namespace {

using vellora::detect::compiled_score_paths;
using vellora::detect::ScorePath;
using vellora_test::Bytes;
using vellora_test::GuardedBytes;

constexpr size_t kCells = sizeof(TxtFreqCells::cell) / sizeof(int16_t);

// The bytes on either side of every class boundary of the four scorers.
constexpr uint8_t kBoundaryBytes[] = {0x00, 0x01, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x1F,
                                      0x20, 0x21, 0x3F, 0x40, 0x41, 0x60, 0x61, 0x7C, 0x7D, 0x7E,
                                      0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xAF,
                                      0xB0, 0xB1, 0xBF, 0xC0, 0xC1, 0xC5, 0xC6, 0xD6, 0xD7, 0xD8,
                                      0xDF, 0xE0, 0xE4, 0xEF, 0xF0, 0xF7, 0xFD, 0xFE, 0xFF};

// count bytes of runs of several kinds: single boundary or random bytes,
// plain text, high bytes (runs of odd and even length across blocks), UTF-8
// sequences, GBK-like pairs and control bytes. Zero bytes only if allowed:
// one decides the UTF-16 heuristic and ends its count.
Bytes random_sample(std::mt19937& gen, size_t count, bool zeros) {
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(gen() % n); };
  auto boundary = [&] { return kBoundaryBytes[pick(std::size(kBoundaryBytes))]; };
  Bytes out;
  while (out.size() < count) {
    const uint32_t length = 1 + pick(pick(4) == 0 ? 130 : 12);
    switch (pick(7)) {
      case 0:
        for (uint32_t k = 0; k < length; ++k) out.push_back(boundary());
        break;
      case 1:
        for (uint32_t k = 0; k < length; ++k) out.push_back(static_cast<uint8_t>(gen()));
        break;
      case 2:
        for (uint32_t k = 0; k < length; ++k)
          out.push_back(static_cast<uint8_t>("etaoin shrdlu\n,."[pick(16)]));
        break;
      case 3:
        for (uint32_t k = 0; k < length; ++k) {
          out.push_back(pick(2) == 0 ? boundary() | 0x80 : static_cast<uint8_t>(0x7E + pick(130)));
        }
        break;
      case 4:
        for (uint32_t k = 0; k < length; ++k) {
          if (pick(2) == 0) {
            out.insert(out.end(), {static_cast<uint8_t>(0xC0 + pick(32)),
                                   static_cast<uint8_t>(0x80 + pick(64))});
          } else {
            out.insert(out.end(), {static_cast<uint8_t>(0xE0 + pick(16)),
                                   static_cast<uint8_t>(0x80 + pick(64)),
                                   static_cast<uint8_t>(0x80 + pick(64))});
          }
        }
        break;
      case 5:
        for (uint32_t k = 0; k < length; ++k) {
          out.insert(out.end(), {static_cast<uint8_t>(0xA1 + pick(0x57)),
                                 static_cast<uint8_t>(0x40 + pick(0xBF))});
        }
        break;
      default:
        for (uint32_t k = 0; k < length; ++k) out.push_back(static_cast<uint8_t>(1 + pick(0x1F)));
        break;
    }
  }
  out.resize(count);
  if (!zeros) {
    for (uint8_t& b : out) b = b == 0 ? 0x01 : b;
  }
  return out;
}

std::string show(const vellora::detect::DbcsCounts& c) {
  return std::to_string(c.candidates) + " candidates, " + std::to_string(c.pairs) + " pairs, " +
         std::to_string(c.reference) + " reference, " + std::to_string(c.weight_sum) + " weight";
}

// The path's counters against the reference's on count bytes at sample.
void expect_counts(const ScorePath& path, const uint8_t* sample, uint32_t count,
                   const std::string& what) {
  using namespace vellora_test;
  const auto gbk = path.gbk(sample, count);
  const auto big5 = path.big5(sample, count);
  EXPECT_EQ(gbk, reference_gbk_counts(sample, count)) << what << ": GBK " << show(gbk);
  EXPECT_EQ(big5, reference_big5_counts(sample, count)) << what << ": Big5 " << show(big5);
  const auto utf8 = path.utf8(sample, count);
  const auto utf8_expected = reference_utf8_counts(sample, count);
  EXPECT_EQ(utf8, utf8_expected) << what << ": UTF-8 plain " << utf8.plain_bytes << ", sequence "
                                 << utf8.sequence_bytes;
  const auto unicode = path.unicode(sample, count);
  const auto unicode_expected = reference_unicode_counts(sample, count);
  EXPECT_EQ(unicode.zero_byte, unicode_expected.zero_byte) << what << ": UTF-16 zero byte";
  if (!unicode_expected.zero_byte) {
    EXPECT_EQ(unicode.control_bytes, unicode_expected.control_bytes) << what << ": UTF-16";
  }
}

class ScorePaths : public ::testing::TestWithParam<ScorePath> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << "not supported by this processor";
    txt_type_init();
  }
};

TEST_P(ScorePaths, CountLikeTheReferenceAtEveryCount) {
  std::mt19937 gen(20240601);
  for (uint32_t count = 0; count <= TXT_SAMPLE_SIZE; ++count) {
    const GuardedBytes sample(random_sample(gen, count, count % 5 == 0));
    expect_counts(GetParam(), sample.data(), count, "count " + std::to_string(count));
    if (HasFailure()) return;
  }
}

TEST_P(ScorePaths, CountLikeTheReferenceAtEveryAlignment) {
  // Bytes past the count that would change every counter if read.
  const Bytes poison = vellora_test::hex("A4 A1 00 01 C6 BF E4 B8 AD");
  std::mt19937 gen(7);
  std::vector<uint32_t> counts;
  for (uint32_t c = 1; c <= 200; ++c) counts.push_back(c);
  for (uint32_t c = TXT_SAMPLE_SIZE - 130; c <= TXT_SAMPLE_SIZE; c += 3) counts.push_back(c);
  for (const uint32_t count : counts) {
    const Bytes bytes = random_sample(gen, count, false);
    for (size_t offset = 0; offset < 16; ++offset) {
      Bytes buffer(offset + count + 64);
      for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = poison[k % poison.size()];
      std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<ptrdiff_t>(offset));
      expect_counts(GetParam(), buffer.data() + offset, count,
                    "count " + std::to_string(count) + " at offset " + std::to_string(offset));
      if (HasFailure()) return;
    }
  }
}

TEST_P(ScorePaths, CountLikeTheReferenceOnLongRunsOfOneClass) {
  // Runs of every boundary byte, and of two alternating ones, across blocks.
  for (const uint8_t a : kBoundaryBytes) {
    for (const uint8_t b : {a, uint8_t{0x7E}, uint8_t{0xA1}, uint8_t{0x41}, uint8_t{0x80}}) {
      Bytes bytes(TXT_SAMPLE_SIZE);
      for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = k % 3 == 2 ? b : a;
      for (const uint32_t count : {1u, 63u, 64u, 65u, 127u, 128u, 129u, 2047u, 2048u}) {
        const GuardedBytes sample(
            Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count)));
        expect_counts(GetParam(), sample.data(), count,
                      std::to_string(a) + "/" + std::to_string(b) + " x" + std::to_string(count));
      }
    }
  }
}

TEST_P(ScorePaths, CountLikeTheReferenceOnRealText) {
  using vellora_test::encode;
  const std::string simplified =
      "春天来了，公园里的花都开了。小朋友们在草地上放风筝，老人们坐在长椅上聊天。"
      "远处传来一阵阵笑声，天空蓝得像一块干净的布。\n";
  const std::string traditional =
      "春天來了，公園裡的花都開了。小朋友們在草地上放風箏，老人們坐在長椅上聊天。"
      "遠處傳來一陣陣笑聲，天空藍得像一塊乾淨的布。\n";
  const std::string english = "Spring came early that year, and the park filled with kites.\n";
  const Bytes texts[] = {
      encode("GBK", simplified),
      encode("BIG5", traditional),
      encode("UTF-8", simplified),
      encode("UTF-16LE", simplified),
      encode("UTF-8", english),
      encode("GBK", english + simplified),
      encode("UTF-8", simplified + english),
  };
  for (const Bytes& text : texts) {
    Bytes long_text;
    while (long_text.size() < TXT_SAMPLE_SIZE)
      long_text.insert(long_text.end(), text.begin(), text.end());
    for (uint32_t count = 1; count <= TXT_SAMPLE_SIZE; count += count < 200 ? 1 : 37) {
      const GuardedBytes sample(
          Bytes(long_text.begin(), long_text.begin() + static_cast<ptrdiff_t>(count)));
      expect_counts(GetParam(), sample.data(), count, "text of " + std::to_string(count));
    }
  }
}

TEST_P(ScorePaths, CountLikeTheReferenceWhateverTheTableHolds) {
  // Nearly every cell of the built table weighs 0, so a pair read from the
  // wrong cell would mostly go unseen. Here each cell weighs its own amount,
  // one in five 0 (where Big5's bonus comes in), cell 0 (where the empty
  // slots read) included; the reference reads the same table.
  vellora_test::ScopedFreqTable table;
  int16_t* cells = &table.cells.cell[0][0];
  for (size_t i = 0; i < kCells; ++i) {
    cells[i] = static_cast<int16_t>(i % 5 == 1 ? 0 : 1 + i * 37 % 600);
  }
  std::mt19937 gen(31);
  for (uint32_t count = 0; count <= TXT_SAMPLE_SIZE; count += count < 300 ? 1 : 97) {
    const GuardedBytes sample(random_sample(gen, count, count % 3 == 0));
    expect_counts(GetParam(), sample.data(), count, "count " + std::to_string(count));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Compiled, ScorePaths, ::testing::ValuesIn(compiled_score_paths()),
                         [](const ::testing::TestParamInfo<ScorePath>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
