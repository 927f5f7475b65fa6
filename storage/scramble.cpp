#include "storage/scramble.h"

#include <array>

namespace {

// The bit permutation P: bit j of a byte moves to bit kBitTarget[j]. It fixes
// the stored form of CRC data files, so it never changes.
constexpr std::array<unsigned, 8> kBitTarget = {5, 2, 7, 0, 3, 6, 1, 4};

constexpr bool is_permutation(const std::array<unsigned, 8>& target) {
  unsigned seen = 0;
  for (unsigned t : target) seen |= 1u << t;
  return seen == 0xFFu;
}
static_assert(is_permutation(kBitTarget));

constexpr uint8_t permute(unsigned b) {
  unsigned out = 0;
  for (unsigned j = 0; j < 8; ++j) out |= ((b >> j) & 1u) << kBitTarget[j];
  return static_cast<uint8_t>(out);
}

// Byte maps of the two directions with the complement folded in:
// encode b -> NOT P(b), decode s -> P^-1(NOT s).
constexpr std::array<uint8_t, 256> kEncodeMap = [] {
  std::array<uint8_t, 256> map{};
  for (unsigned b = 0; b < 256; ++b) map[b] = static_cast<uint8_t>(~permute(b));
  return map;
}();

constexpr std::array<uint8_t, 256> kDecodeMap = [] {
  std::array<uint8_t, 256> map{};
  for (unsigned b = 0; b < 256; ++b) map[kEncodeMap[b]] = static_cast<uint8_t>(b);
  return map;
}();

constexpr uint32_t first_state(int32_t key) {
  return static_cast<uint32_t>(key != 0 ? key : DATA_DEFAULT_KEY);
}

// One step of the generator; the keystream byte is bits 16 to 23 of the new state.
constexpr uint32_t advance(uint32_t x) { return x * 214013u + 2531011u; }
constexpr uint8_t keystream_byte(uint32_t x) { return static_cast<uint8_t>(x >> 16); }

}  // namespace

extern "C" int32_t data_encode(uint8_t* buffer, int32_t length, int32_t key) {
  uint32_t x = first_state(key);
  for (int32_t i = 0; i < length; ++i) {
    x = advance(x);
    buffer[i] = static_cast<uint8_t>(kEncodeMap[buffer[i]] ^ keystream_byte(x));
  }
  return 0;
}

extern "C" int32_t data_decode(uint8_t* buffer, int32_t length, int32_t key) {
  uint32_t x = first_state(key);
  for (int32_t i = 0; i < length; ++i) {
    x = advance(x);
    buffer[i] = kDecodeMap[buffer[i] ^ keystream_byte(x)];
  }
  return 0;
}
