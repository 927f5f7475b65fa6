// The carry-less multiply folding that the CRC-16's vector paths share
// (PCLMULQDQ, VPCLMULQDQ, PMULL; the math is in crc16_kernels.h). A path
// supplies its registers and instructions as R:
//   kBlocks            16-byte blocks a Register holds (1, or 2 in 256 bits)
//   Register           its register
//   load(p)            16 * kBlocks bytes from p, in order
//   constants(f)       the fold f's multipliers, in every 16-byte half
//   fold(x, k, next)   x moved along by the fold k, plus next
//   with_crc(x, crc)   x with the register crc XORed into its first two bytes
//   block(x, j)        16-byte block j of x, as a 16-byte register
// and a path with 16-byte registers, whose registers `block` answers, also
//   store(p, x)        x's 16 bytes to p (16-byte aligned)
//
// Everything here has internal linkage: each path's file includes it after
// switching its instruction set on (base/target.h), and has its own copy
// built for it (a shared copy could carry another file's instructions into
// a processor that lacks them).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "storage/crc16_kernels.h"

namespace vellora::crc16 {
namespace {

// The register x (16 bytes, B's) with bytes[0, length) after it: the whole
// blocks folded in one at a time, then the table over x's bytes and the rest.
template <typename B>
inline uint16_t fold_blocks(typename B::Register x, const uint8_t* bytes, size_t length) {
  const typename B::Register block = B::constants(kFoldBlock);
  for (; length >= 16; bytes += 16, length -= 16) x = B::fold(x, block, B::load(bytes));
  alignas(16) uint8_t folded[16];
  B::store(folded, x);
  return update_slice16(update_slice16(0, folded, 16), bytes, length);
}

// The bytes of a stride of eight registers of L.
template <typename L>
inline constexpr size_t kStrideBytes = 16 * L::kBlocks * kFoldLanes;

// crc run over bytes[0, length), at least two strides of L: eight registers
// of L jump a stride at a time, then fold into one of B (16 bytes) in
// message order, and fold_blocks does the rest.
template <typename B, typename L>
inline uint16_t fold_lanes(uint16_t crc, const uint8_t* bytes, size_t length) {
  constexpr size_t kStride = kStrideBytes<L>;
  constexpr size_t kLaneBytes = 16 * L::kBlocks;
  typename L::Register lane[kFoldLanes];
  for (size_t i = 0; i < kFoldLanes; ++i) lane[i] = L::load(bytes + kLaneBytes * i);
  lane[0] = L::with_crc(lane[0], crc);
  bytes += kStride;
  length -= kStride;

  constexpr Fold kJump = fold_stride(L::kBlocks);
  const typename L::Register stride = L::constants(kJump);
  for (; length >= kStride; bytes += kStride, length -= kStride) {
    for (size_t i = 0; i < kFoldLanes; ++i) {
      lane[i] = L::fold(lane[i], stride, L::load(bytes + kLaneBytes * i));
    }
  }

  const typename B::Register block = B::constants(kFoldBlock);
  typename B::Register x = L::block(lane[0], 0);
  for (unsigned j = 1; j < L::kBlocks; ++j) x = B::fold(x, block, L::block(lane[0], j));
  for (size_t i = 1; i < kFoldLanes; ++i) {
    for (unsigned j = 0; j < L::kBlocks; ++j) x = B::fold(x, block, L::block(lane[i], j));
  }
  return fold_blocks<B>(x, bytes, length);
}

// crc run over bytes[0, length), any length, with 16-byte registers only.
// Below kFoldMinimum bytes the table is faster, and below two strides the
// eight registers would hardly be used before they are folded together.
template <typename B>
inline uint16_t fold_crc(uint16_t crc, const uint8_t* bytes, size_t length) {
  static_assert(B::kBlocks == 1);
  if (length < kFoldMinimum) return update_slice16(crc, bytes, length);
  if (length >= 2 * kStrideBytes<B>) return fold_lanes<B, B>(crc, bytes, length);
  return fold_blocks<B>(B::with_crc(B::load(bytes), crc), bytes + 16, length - 16);
}

}  // namespace
}  // namespace vellora::crc16
