// Internals shared by the scrambler's implementations. The bit permutation
// and the two byte maps below are the one definition of the stored form;
// every implementation uses them or tables derived from them here, and
// compile-time checks prove the derived tables reproduce the maps.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <array>

#include "storage/scramble.h"

namespace vellora::scramble {

// The bit permutation P: bit j of a byte moves to bit kBitTarget[j]. It fixes
// the stored form of CRC data files, so it never changes.
inline constexpr std::array<unsigned, 8> kBitTarget = {5, 2, 7, 0, 3, 6, 1, 4};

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

using ByteMap = std::array<uint8_t, 256>;

// Byte maps of the two directions with the complement folded in:
// encode b -> NOT P(b), decode s -> P^-1(NOT s).
inline constexpr ByteMap kEncodeMap = [] {
  ByteMap map{};
  for (unsigned b = 0; b < 256; ++b) map[b] = static_cast<uint8_t>(~permute(b));
  return map;
}();

inline constexpr ByteMap kDecodeMap = [] {
  ByteMap map{};
  for (unsigned b = 0; b < 256; ++b) map[kEncodeMap[b]] = static_cast<uint8_t>(b);
  return map;
}();

// The generator: the state starts at the key, advances before every byte,
// and the keystream byte is bits 16 to 23 of the new state.
inline constexpr uint32_t kMultiplier = 214013u;
inline constexpr uint32_t kIncrement = 2531011u;

constexpr uint32_t first_state(int32_t key) {
  return static_cast<uint32_t>(key != 0 ? key : DATA_DEFAULT_KEY);
}
constexpr uint32_t advance(uint32_t x) { return x * kMultiplier + kIncrement; }
constexpr uint8_t keystream_byte(uint32_t x) { return static_cast<uint8_t>(x >> 16); }

// n steps of the generator as one affine map x -> mul * x + add (mod 2^32),
// so that lanes n bytes apart can all advance at once.
struct Jump {
  uint32_t mul;
  uint32_t add;
};
constexpr Jump jump(unsigned n) {
  Jump j{1, 0};
  for (unsigned i = 0; i < n; ++i) j = {j.mul * kMultiplier, j.add * kMultiplier + kIncrement};
  return j;
}
static_assert(jump(3).mul * 12345u + jump(3).add == advance(advance(advance(12345u))));

// Only bits 0 to 23 of the state ever reach the keystream, so the lane paths
// keep it shifted left by 8: the same multiplier with the increment shifted
// steps it, and the keystream byte is then simply the top byte.
constexpr Jump shifted(Jump j) { return {j.mul, j.add << 8}; }
static_assert(((shifted(jump(5)).mul * (0xABCDEFu << 8) + shifted(jump(5)).add) >> 24) ==
              keystream_byte(jump(5).mul * 0xABCDEFu + jump(5).add));

// Each byte map is a bit permutation plus a constant, so it is the XOR of a
// lookup on the low nibble and one on the high nibble (the constant goes into
// the low table): two 16-entry tables that fit one vector register each.
struct NibbleMaps {
  uint8_t low[16];
  uint8_t high[16];
};
constexpr NibbleMaps split_nibbles(const ByteMap& map) {
  NibbleMaps t{};
  for (unsigned n = 0; n < 16; ++n) {
    t.low[n] = map[n];
    t.high[n] = static_cast<uint8_t>(map[n << 4] ^ map[0]);
  }
  return t;
}
constexpr bool reproduces(const NibbleMaps& t, const ByteMap& map) {
  for (unsigned b = 0; b < 256; ++b) {
    if ((t.low[b & 0x0Fu] ^ t.high[b >> 4]) != map[b]) return false;
  }
  return true;
}
inline constexpr NibbleMaps kEncodeNibbles = split_nibbles(kEncodeMap);
inline constexpr NibbleMaps kDecodeNibbles = split_nibbles(kDecodeMap);
static_assert(reproduces(kEncodeNibbles, kEncodeMap));
static_assert(reproduces(kDecodeNibbles, kDecodeMap));

// Copies n < 32 bytes with a few fixed-size moves, overlapping where n is not
// a power of two, touching nothing outside [0, n) of either buffer: how the
// vector paths take a last partial block through a full-width copy. Static,
// so that each file (some built for another instruction set) has its own.
static inline void copy_short(uint8_t* to, const uint8_t* from, size_t n) {
  if (n >= 16) {
    memcpy(to, from, 16);
    memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    memcpy(to, from, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    memcpy(to, from, 4);
    memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    memcpy(to, from, 2);
    memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    to[0] = from[0];
  }
}

// A kernel scrambles (encode) or unscrambles (decode) buffer[0, length) with
// the generator started at `state` (the key, 0 already replaced), giving
// exactly the bytes of the per-byte definition. Every path offers both.
void encode_portable(uint8_t* buffer, size_t length, uint32_t state);
void decode_portable(uint8_t* buffer, size_t length, uint32_t state);
#if defined(__x86_64__) || defined(__i386__)
void encode_sse41(uint8_t* buffer, size_t length, uint32_t state);
void decode_sse41(uint8_t* buffer, size_t length, uint32_t state);
void encode_avx2(uint8_t* buffer, size_t length, uint32_t state);
void decode_avx2(uint8_t* buffer, size_t length, uint32_t state);
#endif
#if defined(__aarch64__) || defined(__arm__)
void encode_neon(uint8_t* buffer, size_t length, uint32_t state);
void decode_neon(uint8_t* buffer, size_t length, uint32_t state);
#endif

}  // namespace vellora::scramble
