// CRC-16 by carry-less multiply folding with PMULL on AArch64 (crc16_fold.h).
// PMULL on 64-bit lanes belongs to the AES extension, which not every ARMv8
// core has: from crc16_fold.h on, this file is compiled for it
// (base/target.h) and only called once the kernel's hardware capabilities
// report it (cpu_features.h).
#if defined(__aarch64__)

#include <arm_neon.h>
#include <stddef.h>
#include <stdint.h>

#include "base/target.h"
#include "storage/crc16_kernels.h"

// Clang names the feature "aes"; GCC 12's arm_neon.h puts vmull_p64 under
// "+crypto" (AES with SHA-2), which it wants spelt with the plus.
#if defined(__clang__)
VELLORA_TARGET_BEGIN("aes")
#else
VELLORA_TARGET_BEGIN("+crypto")
#endif

#include "storage/crc16_fold.h"

namespace vellora::crc16 {
namespace {

struct Pmull {
  static constexpr unsigned kBlocks = 1;
  using Register = uint64x2_t;

  static uint64x2_t load(const uint8_t* p) { return vreinterpretq_u64_u8(vld1q_u8(p)); }
  static void store(uint8_t* p, uint64x2_t x) { vst1q_u8(p, vreinterpretq_u8_u64(x)); }
  static uint64x2_t constants(Fold f) {
    return vcombine_u64(vcreate_u64(f.for_low), vcreate_u64(f.for_high));
  }
  static uint64x2_t fold(uint64x2_t x, uint64x2_t k, uint64x2_t next) {
    const poly128_t low = vmull_p64(vgetq_lane_u64(x, 0), vgetq_lane_u64(k, 0));
    const poly128_t high = vmull_high_p64(vreinterpretq_p64_u64(x), vreinterpretq_p64_u64(k));
    return veorq_u64(veorq_u64(vreinterpretq_u64_p128(low), vreinterpretq_u64_p128(high)), next);
  }
  static uint64x2_t with_crc(uint64x2_t x, uint16_t crc) {
    return veorq_u64(x, vcombine_u64(vcreate_u64(crc), vcreate_u64(0)));
  }
  static uint64x2_t block(uint64x2_t x, unsigned) { return x; }
};

}  // namespace

uint16_t update_pmull(uint16_t crc, const uint8_t* bytes, size_t length) {
  return fold_crc<Pmull>(crc, bytes, length);
}

}  // namespace vellora::crc16

VELLORA_TARGET_END

#endif
