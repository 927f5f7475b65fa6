#include "storage/crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "tests/support/guarded_bytes.h"

namespace {

using vellora_test::GuardedBytes;

int32_t crc_of(std::string_view text) {
  return crc16_get_value(reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<int32_t>(text.size()));
}

int32_t crc_of(const std::vector<uint8_t>& bytes) {
  return crc16_get_value(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// CRC-16/X-25 straight from its model, one bit at a time: reflected input
// into a right-shifting register with polynomial 0x8408, init and final XOR 0xFFFF.
uint16_t bitwise_x25(const std::vector<uint8_t>& bytes) {
  unsigned r = 0xFFFF;
  for (uint8_t b : bytes) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool feedback = ((r ^ (b >> bit)) & 1u) != 0;
      r >>= 1;
      if (feedback) r ^= 0x8408;
    }
  }
  return static_cast<uint16_t>(~r);
}

TEST(Crc16, KnownVectors) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t crc;
  };
  const Case cases[] = {
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x906E},  // the model's check value
      {{'a', 'b', 'c'}, 0x9E25},
      {{0x00}, 0xF078},
      {{0xFF}, 0xFF00},
      {{0x80}, 0x7470},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(crc_of(c.bytes), c.crc) << ::testing::PrintToString(c.bytes);
  }
}

TEST(Crc16, NoBytesGiveZeroWhateverThePointer) {
  EXPECT_EQ(crc16_get_value(nullptr, 0), 0);
  const uint8_t one = 0x42;
  EXPECT_EQ(crc16_get_value(&one, 0), 0);
}

TEST(Crc16, NegativeLengthGivesZeroAndReadsNothing) {
  GuardedBytes none(0);  // data() == end(): any read faults
  for (int32_t length : {-1, -2, INT32_MIN}) {
    EXPECT_EQ(crc16_get_value(none.data(), length), 0) << length;
    EXPECT_EQ(crc16_get_value(nullptr, length), 0) << length;
  }
}

TEST(Crc16, ReadsNothingFromLengthOn) {
  // The buffer ends at an inaccessible page; a read past length would fault.
  const std::string_view check = "123456789";
  GuardedBytes bytes(check.size());
  memcpy(bytes.data(), check.data(), check.size());
  EXPECT_EQ(crc16_get_value(bytes.data(), 9), 0x906E);
  EXPECT_EQ(crc16_get_value(bytes.data(), 3), crc_of("123"));
}

TEST(Crc16, TableHoldsThePublishedEntries) {
  // The rest of the table is covered by agreement with the bitwise model below.
  const std::pair<size_t, uint16_t> published[] = {
      {0, 0x0000}, {1, 0x1189}, {128, 0x8408}, {255, 0x0F78}};
  for (auto [n, entry] : published) EXPECT_EQ(CRC16_TABLE[n], entry) << "entry " << n;
}

TEST(Crc16, AgreesWithTheBitwiseModelOnRandomBuffers) {
  std::mt19937 random(20240521);
  for (size_t n = 1; n <= 600; n += (n < 40 ? 1 : 37)) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const int32_t crc = crc_of(bytes);
    EXPECT_EQ(crc, bitwise_x25(bytes)) << "length " << n;
    EXPECT_EQ(crc & ~0xFFFF, 0) << "length " << n;
  }
}

TEST(Crc16, DataFollowedByItsChecksumLeavesTheResidue) {
  // Appending the checksum low byte first leaves the register at the model's
  // residue 0xF0B8, so the checksum of the whole is 0xF0B8 XOR 0xFFFF.
  std::mt19937 random(7);
  for (size_t n : {1u, 2u, 9u, 100u}) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const auto crc = static_cast<uint16_t>(crc_of(bytes));
    bytes.push_back(static_cast<uint8_t>(crc));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    EXPECT_EQ(crc_of(bytes), 0xF0B8 ^ 0xFFFF) << "length " << n;
  }
}

}  // namespace
