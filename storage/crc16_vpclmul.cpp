// CRC-16 by carry-less multiply folding with VPCLMULQDQ, which multiplies in
// both 16-byte halves of a 256-bit register at once (crc16_fold.h): eight
// such registers over a 256-byte stride, then PCLMULQDQ for the last blocks.
// Inputs under two strides go to the PCLMUL path, which every processor with
// VPCLMULQDQ has. The build targets the baseline: from crc16_fold.h on, this
// file is compiled for AVX2 with VPCLMULQDQ (base/target.h) and only called
// once the processor has been checked (cpu_features.h).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "base/target.h"
#include "storage/crc16_kernels.h"

VELLORA_TARGET_BEGIN("avx2,vpclmulqdq,pclmul")

#include "storage/crc16_fold.h"
#include "storage/crc16_pclmul.h"

namespace vellora::crc16 {
namespace {

struct Vpclmul {
  static constexpr unsigned kBlocks = 2;
  using Register = __m256i;

  static __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static __m256i constants(Fold f) { return _mm256_broadcastsi128_si256(Pclmul::constants(f)); }
  static __m256i fold(__m256i x, __m256i k, __m256i next) {
    const __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
  }
  static __m256i with_crc(__m256i x, uint16_t crc) {
    return _mm256_xor_si256(x, _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
  }
  static __m128i block(__m256i x, unsigned j) {
    return j == 0 ? _mm256_castsi256_si128(x) : _mm256_extracti128_si256(x, 1);
  }
};

}  // namespace

uint16_t update_vpclmul(uint16_t crc, const uint8_t* bytes, size_t length) {
  if (length < 2 * kStrideBytes<Vpclmul>) return update_pclmul(crc, bytes, length);
  return fold_lanes<Pclmul, Vpclmul>(crc, bytes, length);
}

}  // namespace vellora::crc16

VELLORA_TARGET_END

#endif
