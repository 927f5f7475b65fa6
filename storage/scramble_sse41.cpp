// The scrambler with SSE4.1, 16 bytes a block (scramble_lanes.h): the
// keystream bytes are gathered from the lanes by packing, and each byte map
// is two nibble lookups (pshufb). The build targets the baseline: from
// scramble_lanes.h on, this file is compiled for SSE4.1 (base/target.h) and
// only called once the processor has been checked (cpu_features.h).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "base/target.h"
#include "storage/scramble_kernels.h"

VELLORA_TARGET_BEGIN("sse4.1")

#include "storage/scramble_lanes.h"

namespace vellora::scramble {
namespace {

struct Sse41 {
  static constexpr unsigned kLanes = 4;
  using Word = __m128i;
  using Bytes = __m128i;
  struct Maps {
    __m128i low, high, nibble;
  };

  static __m128i splat(uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  static __m128i load_lanes(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static __m128i mul_add(__m128i y, __m128i mul, __m128i add) {
    return _mm_add_epi32(_mm_mullo_epi32(y, mul), add);
  }

  // The top byte of every lane. Values are below 256 after the shift, so the
  // saturating packs keep them.
  static __m128i keystream(const __m128i (&y)[4]) {
    const __m128i lo = _mm_packus_epi32(_mm_srli_epi32(y[0], 24), _mm_srli_epi32(y[1], 24));
    const __m128i hi = _mm_packus_epi32(_mm_srli_epi32(y[2], 24), _mm_srli_epi32(y[3], 24));
    return _mm_packus_epi16(lo, hi);
  }

  static __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void store(uint8_t* p, __m128i b) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b); }
  static __m128i exclusive_or(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }

  static Maps maps(const NibbleMaps& t) { return {load(t.low), load(t.high), _mm_set1_epi8(0x0F)}; }
  static __m128i map(__m128i b, const Maps& m) {
    const __m128i low = _mm_shuffle_epi8(m.low, _mm_and_si128(b, m.nibble));
    const __m128i high = _mm_shuffle_epi8(m.high, _mm_and_si128(_mm_srli_epi16(b, 4), m.nibble));
    return _mm_xor_si128(low, high);
  }
};

}  // namespace

void encode_sse41(uint8_t* buffer, size_t length, uint32_t state) {
  scramble_all<Sse41, true>(buffer, length, state);
}
void decode_sse41(uint8_t* buffer, size_t length, uint32_t state) {
  scramble_all<Sse41, false>(buffer, length, state);
}

}  // namespace vellora::scramble

VELLORA_TARGET_END

#endif
