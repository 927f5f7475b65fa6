// Every implementation of the CRC-16 built for this processor gives the
// register of the byte-wise table loop: every length up to past a few
// strides, every start offset within 16 bytes, large buffers, any starting
// register, and nothing read past the end. The folding constants are
// re-derived here from the table alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "storage/crc16.h"
#include "storage/crc16_kernels.h"
#include "storage/crc16_paths.h"
#include "tests/storage/references.h"
#include "tests/support/guarded_bytes.h"

namespace vellora::crc16 {
// Names the path in test listings.
void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }
}  // namespace vellora::crc16

namespace {

using vellora::crc16::compiled_paths;
using vellora::crc16::Path;
using vellora_test::Bytes;
using vellora_test::crc16_reference;
using vellora_test::random_bytes;
using vellora_test::GuardedBytes;

// The register crc16_get_value starts from, the zero register, and others.
const uint16_t kStarts[] = {0xFFFF, 0x0000, 0x0001, 0x8000, 0x1D0F, 0xA5C3};

class Crc16Path : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " is not supported here";
  }
};

TEST_P(Crc16Path, MatchesTheByteLoopAtEveryLengthAndOffset) {
  const Path& path = GetParam();
  for (size_t length = 0; length <= 1100; ++length) {
    const Bytes input = random_bytes(length, static_cast<uint32_t>(length));
    const uint16_t start = kStarts[length % std::size(kStarts)];
    const uint16_t expected = crc16_reference(start, input.data(), length);
    Bytes storage(length + 32);
    uint8_t* aligned = storage.data() + (16 - reinterpret_cast<uintptr_t>(storage.data()) % 16);
    for (size_t offset = 0; offset < 8; ++offset) {
      std::copy(input.begin(), input.end(), aligned + offset);
      ASSERT_EQ(path.update(start, aligned + offset, length), expected)
          << "length " << length << ", offset " << offset;
    }
    // Ending where an inaccessible page begins: a read past the end faults.
    const GuardedBytes guarded(input);
    ASSERT_EQ(path.update(start, guarded.data(), length), expected) << "length " << length;
  }
}

TEST_P(Crc16Path, MatchesTheByteLoopOnLargeBuffers) {
  const Path& path = GetParam();
  const Bytes inputs[] = {random_bytes((1u << 20) + 13, 99), Bytes((1u << 16) + 5, 0x00),
                          Bytes((1u << 16) + 7, 0xFF)};
  for (const Bytes& input : inputs) {
    for (uint16_t start : kStarts) {
      for (size_t offset : {0u, 3u}) {
        EXPECT_EQ(path.update(start, input.data() + offset, input.size() - offset),
                  crc16_reference(start, input.data() + offset, input.size() - offset))
            << input.size() << " bytes from " << offset << ", register " << start;
      }
    }
  }
}

// Running over a buffer in two pieces gives the register of one run.
TEST_P(Crc16Path, ContinuesFromTheRegisterItIsGiven) {
  const Path& path = GetParam();
  const Bytes input = random_bytes(3000, 5);
  const uint16_t whole = crc16_reference(0xFFFF, input.data(), input.size());
  for (size_t split : {0u, 1u, 15u, 16u, 17u, 127u, 128u, 129u, 1500u, 2999u}) {
    const uint16_t first = path.update(0xFFFF, input.data(), split);
    EXPECT_EQ(path.update(first, input.data() + split, input.size() - split), whole)
        << "split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(Compiled, Crc16Path, ::testing::ValuesIn(compiled_paths()),
                         [](const ::testing::TestParamInfo<Path>& param) {
                           return std::string(param.param.name);
                         });

// x^n mod P from the byte table alone: a message whose only set bit stands
// for x^(n - 16) leaves x^n mod P in the register, bit-reversed.
uint32_t x_pow_mod_by_table(unsigned n) {
  const unsigned power = n - 16;              // of the message polynomial
  const size_t length = power / 8 + 1;        // bytes holding it
  const size_t bit = 8 * length - 1 - power;  // its place, in message order
  Bytes message(length, 0);
  message[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
  const uint16_t reflected = crc16_reference(0, message.data(), length);
  uint32_t normal = 0;
  for (unsigned i = 0; i < 16; ++i) normal |= ((reflected >> i) & 1u) << (15 - i);
  return normal;
}

TEST(Crc16FoldConstants, AreThePowersOfXThatTheByteTableGives) {
  using vellora::crc16::Fold;
  using vellora::crc16::reflect_into_64;
  struct Case {
    const char* name;
    Fold fold;
    unsigned bits;
  };
  const Case cases[] = {
      {"stride", vellora::crc16::fold_stride(1), 128 * vellora::crc16::kFoldLanes},
      {"block", vellora::crc16::kFoldBlock, 128},
      {"wide stride", vellora::crc16::fold_stride(2), 256 * vellora::crc16::kFoldLanes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fold.for_low, reflect_into_64(x_pow_mod_by_table(c.bits + 63))) << c.name;
    EXPECT_EQ(c.fold.for_high, reflect_into_64(x_pow_mod_by_table(c.bits - 1))) << c.name;
  }
  // The layout: the coefficient of x^(63 - j) at bit j.
  EXPECT_EQ(reflect_into_64(1), uint64_t{1} << 63);
  EXPECT_EQ(reflect_into_64(0x8000), uint64_t{1} << 48);
}

TEST(Crc16SliceTables, ExtendTheByteTableByZeroBytes) {
  const auto& t = vellora::crc16::kSliceTables.t;
  for (unsigned b = 0; b < 256; ++b) {
    ASSERT_EQ(t[0][b], CRC16_TABLE[b]) << "entry " << b;
    for (unsigned k = 1; k < 16; ++k) {
      Bytes message(k + 1, 0);
      message[0] = static_cast<uint8_t>(b);
      ASSERT_EQ(t[k][b], crc16_reference(0, message.data(), message.size()))
          << "table " << k << ", entry " << b;
    }
  }
}

}  // namespace
