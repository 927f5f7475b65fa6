// The scrambler with AVX2, 32 bytes a block (scramble_lanes.h): as with
// SSE4.1, except that the 256-bit packs work on each 128-bit half on its own
// (lane_order) and the nibble tables sit in both halves. It does whole
// blocks and leaves what is left (under 32 bytes) to the SSE4.1 code, which
// every processor with AVX2 has, from the generator's state at that point.
// The build targets the baseline: from scramble_lanes.h on, this file is
// compiled for AVX2 (base/target.h) and only called once the processor has
// been checked (cpu_features.h).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "base/target.h"
#include "storage/scramble_kernels.h"

VELLORA_TARGET_BEGIN("avx2")

#include "storage/scramble_lanes.h"

namespace vellora::scramble {
namespace {

struct Avx2 {
  static constexpr unsigned kLanes = 8;
  using Word = __m256i;
  using Bytes = __m256i;
  struct Maps {
    __m256i low, high, nibble;
  };

  static __m256i splat(uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static __m256i load_lanes(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static __m256i mul_add(__m256i y, __m256i mul, __m256i add) {
    return _mm256_add_epi32(_mm256_mullo_epi32(y, mul), add);
  }

  static __m256i keystream(const __m256i (&y)[4]) {
    const __m256i lo =
        _mm256_packus_epi32(_mm256_srli_epi32(y[0], 24), _mm256_srli_epi32(y[1], 24));
    const __m256i hi =
        _mm256_packus_epi32(_mm256_srli_epi32(y[2], 24), _mm256_srli_epi32(y[3], 24));
    return _mm256_packus_epi16(lo, hi);
  }

  static __m256i load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void store(uint8_t* p, __m256i b) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), b);
  }
  static __m256i exclusive_or(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }

  // A 16-entry table in both 128-bit halves, as the per-half pshufb wants it.
  static __m256i table(const uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
  }
  static Maps maps(const NibbleMaps& t) {
    return {table(t.low), table(t.high), _mm256_set1_epi8(0x0F)};
  }
  static __m256i map(__m256i b, const Maps& m) {
    const __m256i low = _mm256_shuffle_epi8(m.low, _mm256_and_si256(b, m.nibble));
    const __m256i high =
        _mm256_shuffle_epi8(m.high, _mm256_and_si256(_mm256_srli_epi16(b, 4), m.nibble));
    return _mm256_xor_si256(low, high);
  }
};

template <bool kEncode>
void scramble(uint8_t* buffer, size_t length, uint32_t state) {
  size_t done = 0;
  if (length >= Round<Avx2>::kBlock) {
    const Avx2::Maps m = Avx2::maps(kEncode ? kEncodeNibbles : kDecodeNibbles);
    Lanes<Avx2> lanes = start<Avx2>(state);
    done = scramble_blocks<Avx2, kEncode>(buffer, length, state, lanes, m);
  }
  if (done < length) (kEncode ? encode_sse41 : decode_sse41)(buffer + done, length - done, state);
}

}  // namespace

void encode_avx2(uint8_t* buffer, size_t length, uint32_t state) {
  scramble<true>(buffer, length, state);
}
void decode_avx2(uint8_t* buffer, size_t length, uint32_t state) {
  scramble<false>(buffer, length, state);
}

}  // namespace vellora::scramble

VELLORA_TARGET_END

#endif
