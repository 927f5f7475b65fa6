// PCLMULQDQ on 16-byte registers, as crc16_fold.h wants them: the PCLMUL
// path folds with them alone, the VPCLMUL path its last blocks. Each path's
// file includes this inside its instruction-set stretch (base/target.h) and
// has its own copy, built for its extensions (internal linkage).
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "storage/crc16_kernels.h"

namespace vellora::crc16 {
namespace {

struct Pclmul {
  static constexpr unsigned kBlocks = 1;
  using Register = __m128i;

  static __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void store(uint8_t* p, __m128i x) { _mm_store_si128(reinterpret_cast<__m128i*>(p), x); }
  static __m128i constants(Fold f) {
    return _mm_set_epi64x(static_cast<long long>(f.for_high), static_cast<long long>(f.for_low));
  }
  static __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
  }
  static __m128i with_crc(__m128i x, uint16_t crc) {
    return _mm_xor_si128(x, _mm_cvtsi32_si128(crc));
  }
  static __m128i block(__m128i x, unsigned) { return x; }
};

}  // namespace
}  // namespace vellora::crc16
