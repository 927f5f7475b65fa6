// CRC-16 by carry-less multiply folding with PMULL on AArch64 (the math is in
// crc16_kernels.h). PMULL on 64-bit lanes belongs to the AES extension,
// which not every ARMv8 core has: the functions carry their own target
// attribute and are only called once the kernel's hardware capabilities
// report it (cpu_features.h).
#if defined(__aarch64__)

#include <arm_neon.h>

#include "storage/crc16_kernels.h"

namespace vellora::crc16 {
namespace {

// Clang names the feature "aes"; GCC 12's arm_neon.h puts vmull_p64 under
// "+crypto" (AES with SHA-2), which it wants spelt with the plus.
#if defined(__clang__)
#define VELLORA_PMULL __attribute__((target("aes")))
#else
#define VELLORA_PMULL __attribute__((target("+crypto")))
#endif

VELLORA_PMULL inline uint64x2_t constants(Fold f) {
  return vcombine_u64(vcreate_u64(f.for_low), vcreate_u64(f.for_high));
}

VELLORA_PMULL inline uint64x2_t load(const uint8_t* p) { return vreinterpretq_u64_u8(vld1q_u8(p)); }

// x moved along by the fold k, plus the next block.
VELLORA_PMULL inline uint64x2_t fold(uint64x2_t x, uint64x2_t k, uint64x2_t next) {
  const poly128_t low = vmull_p64(vgetq_lane_u64(x, 0), vgetq_lane_u64(k, 0));
  const poly128_t high = vmull_high_p64(vreinterpretq_p64_u64(x), vreinterpretq_p64_u64(k));
  return veorq_u64(veorq_u64(vreinterpretq_u64_p128(low), vreinterpretq_u64_p128(high)), next);
}

}  // namespace

VELLORA_PMULL uint16_t update_pmull(uint16_t crc, const uint8_t* bytes, size_t length) {
  if (length < kFoldMinimum) return update_slice16(crc, bytes, length);

  uint64x2_t x = veorq_u64(load(bytes), vcombine_u64(vcreate_u64(crc), vcreate_u64(0)));
  bytes += 16;
  length -= 16;

  if (length >= 16 * (2 * kFoldLanes - 1)) {
    uint64x2_t lane[kFoldLanes];
    lane[0] = x;
    for (size_t i = 1; i < kFoldLanes; ++i) lane[i] = load(bytes + 16 * (i - 1));
    bytes += 16 * (kFoldLanes - 1);
    length -= 16 * (kFoldLanes - 1);
    const uint64x2_t stride = constants(kFoldStride);
    for (; length >= 16 * kFoldLanes; bytes += 16 * kFoldLanes, length -= 16 * kFoldLanes) {
      for (size_t i = 0; i < kFoldLanes; ++i) lane[i] = fold(lane[i], stride, load(bytes + 16 * i));
    }
    const uint64x2_t block = constants(kFoldBlock);
    x = lane[0];
    for (size_t i = 1; i < kFoldLanes; ++i) x = fold(x, block, lane[i]);
  }

  const uint64x2_t block = constants(kFoldBlock);
  for (; length >= 16; bytes += 16, length -= 16) x = fold(x, block, load(bytes));

  uint8_t folded[16];
  vst1q_u8(folded, vreinterpretq_u8_u64(x));
  return update_slice16(update_slice16(0, folded, 16), bytes, length);
}

#undef VELLORA_PMULL

}  // namespace vellora::crc16

#endif
