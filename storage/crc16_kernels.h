// Internals shared by the CRC-16 implementations: the tables and constants
// they use, all derived here by the compiler from the polynomial, and the
// kernels themselves. A kernel runs the register over bytes; crc16_get_value
// sets it to 0xFFFF before and complements it after.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "storage/crc16.h"

namespace vellora::crc16 {

// One byte through the register, as CRC16_TABLE defines it.
constexpr unsigned byte_step(unsigned r, uint8_t b) {
  return CRC16_TABLE[(r ^ b) & 0xFFu] ^ (r >> 8);
}

// Slicing by 16: entry b of table k is the register after the byte b and
// then k zero bytes, starting from 0 (table 0 is CRC16_TABLE). The register
// is linear in its input, so 16 bytes are 16 independent lookups XORed
// together, the running register folded into the first two bytes.
struct SliceTables {
  uint16_t t[16][256];
};
inline constexpr SliceTables kSliceTables = [] {
  SliceTables s{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = CRC16_TABLE[b];
    for (unsigned k = 0; k < 16; ++k) {
      s.t[k][b] = static_cast<uint16_t>(r);
      r = byte_step(r, 0);
    }
  }
  return s;
}();

// Carry-less multiply folding, in the polynomial view of the CRC.
//
// P = x^16 + x^12 + x^5 + 1. The register after a message M, from 0, is
// M * x^16 mod P (bit-reversed, the CRC being reflected), so any block that
// is congruent to M modulo P and as long gives the same register.
//
// Sixteen bytes loaded little-endian into a 128-bit register put message bit
// i (bytes in order, each least significant bit first) at register bit i,
// the coefficient of x^(127 - i) of the block. Let X be congruent to the
// message so far; the message with d more bits D is X * x^d + D. Split
// X = H * x^64 + L, H being the low 64 register bits (the high powers):
//
//   X * x^d  ≡  H * (x^(d + 64) mod P)  +  L * (x^d mod P)      (mod P)
//
// Each product has fewer than 64 + 16 terms, so the sum fits 128 bits again
// and nothing is reduced until the end. A carry-less multiply of two such
// bit-reversed 64-bit operands leaves bit k holding the coefficient of
// x^(126 - k), one power short of the 128-bit view, so each constant is the
// power one lower: x^(d + 63) mod P for H, x^(d - 1) mod P for L, laid out
// in 64 bits with the coefficient of x^(63 - j) at bit j.
//
// At the end the register's 16 bytes have, as a message from 0, the same
// CRC as everything folded into them, and the table finishes the job. The
// starting register r folds in by XOR over the first two bytes, as the table
// step does: T[(r ^ b) & 0xFF] ^ (r >> 8).

inline constexpr uint32_t kPoly = 0x11021;  // P, with its x^16 term

// x^n mod P, with the coefficient of x^i at bit i.
constexpr uint32_t x_pow_mod(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if ((r & 0x10000u) != 0) r ^= kPoly;
  }
  return r;
}

// A polynomial of degree below 16 with the coefficient of x^(63 - j) at bit j.
constexpr uint64_t reflect_into_64(uint32_t p) {
  uint64_t out = 0;
  for (unsigned i = 0; i < 16; ++i) out |= static_cast<uint64_t>((p >> i) & 1u) << (63 - i);
  return out;
}

// Multipliers that move a 128-bit register `bits` further along the message.
struct Fold {
  uint64_t for_low;   // multiplies the register's low 64 bits (H)
  uint64_t for_high;  // multiplies its high 64 bits (L)
};
constexpr Fold fold_by(unsigned bits) {
  return {reflect_into_64(x_pow_mod(bits + 63)), reflect_into_64(x_pow_mod(bits - 1))};
}

// The folding kernels (crc16_fold.h) keep eight registers, one per 16 bytes
// of a 128-byte stride (or per 32 bytes of a 256-byte one, with 256-bit
// registers), so that multiplies overlap; each jumps a stride at a time and
// in the end they fold into one, 16 bytes at a time.
inline constexpr size_t kFoldLanes = 8;
inline constexpr Fold kFoldBlock = fold_by(128);

// The jump of a stride of eight registers of `blocks` 16-byte blocks each.
constexpr Fold fold_stride(size_t blocks) {
  return fold_by(static_cast<unsigned>(128 * blocks * kFoldLanes));
}

// Below this many bytes folding costs more than it saves.
inline constexpr size_t kFoldMinimum = 32;

// A kernel runs the register crc over bytes[0, length) and answers the new
// register. Every kernel gives exactly what byte_step() gives byte by byte.
uint16_t update_slice16(uint16_t crc, const uint8_t* bytes, size_t length);
#if defined(__x86_64__) || defined(__i386__)
uint16_t update_pclmul(uint16_t crc, const uint8_t* bytes, size_t length);
uint16_t update_vpclmul(uint16_t crc, const uint8_t* bytes, size_t length);
#endif
#if defined(__aarch64__)
uint16_t update_pmull(uint16_t crc, const uint8_t* bytes, size_t length);
#endif

}  // namespace vellora::crc16
