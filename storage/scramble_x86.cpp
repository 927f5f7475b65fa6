// The scrambler with SSE4.1 (16 bytes a step) and AVX2 (32 bytes a step).
// Each byte has its own 32-bit generator lane; all lanes jump ahead by the
// step at once, the keystream bytes are gathered from the lanes by packing,
// and each byte map is two nibble lookups (pshufb). Both run two blocks of
// lanes a round, so the multiply's latency overlaps; AVX2 leaves its last
// partial block to the SSE4.1 code. The build targets the
// baseline; these functions carry their own target attributes and are only
// called once the processor has been checked (cpu_features.h).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "storage/scramble_kernels.h"

namespace vellora::scramble {
namespace {

// Lane l of vector register r (4 registers of W lanes make one block) holds
// the state of byte 16 * (l / 4) + 4 * r + l % 4 of the block: the order in
// which sse_keystream() and avx_keystream() pack the top bytes, since the 256-bit packs work on
// each 128-bit half on its own.
constexpr unsigned byte_of_lane(unsigned r, unsigned l) { return 16 * (l / 4) + 4 * r + l % 4; }

// Per lane, the jump from the starting state to its byte's state, register
// after register; then the jump by a round of two blocks.
template <unsigned kLanesPerRegister>
struct LaneJumps {
  uint32_t mul[4 * kLanesPerRegister];
  uint32_t add[4 * kLanesPerRegister];
};
template <unsigned kLanesPerRegister>
constexpr LaneJumps<kLanesPerRegister> lane_starts() {
  LaneJumps<kLanesPerRegister> t{};
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned l = 0; l < kLanesPerRegister; ++l) {
      const Jump j = shifted(jump(byte_of_lane(r, l) + 1));
      t.mul[r * kLanesPerRegister + l] = j.mul;
      t.add[r * kLanesPerRegister + l] = j.add;
    }
  }
  return t;
}

constexpr unsigned kSseBlock = 16;
constexpr unsigned kAvxBlock = 32;
constexpr LaneJumps<4> kSseStarts = lane_starts<4>();
constexpr LaneJumps<8> kAvxStarts = lane_starts<8>();

// The second block of a round starts one block after the first.
constexpr Jump kSseNext = jump(kSseBlock);
constexpr Jump kAvxNext = jump(kAvxBlock);
constexpr Jump kSseRound = shifted(jump(2 * kSseBlock));
constexpr Jump kAvxRound = shifted(jump(2 * kAvxBlock));
constexpr Jump kAvxRoundFrom = jump(2 * kAvxBlock);  // the same, on the plain state

// ---- SSE4.1 -------------------------------------------------------------

#define VELLORA_SSE41 __attribute__((target("sse4.1")))

struct SseLanes {
  __m128i y[4];
};

struct SseMaps {
  __m128i low, high, nibble;
};

VELLORA_SSE41 inline __m128i sse_load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

VELLORA_SSE41 inline SseLanes sse_start(uint32_t state) {
  const __m128i y0 = _mm_set1_epi32(static_cast<int>(state << 8));
  SseLanes s;
  for (unsigned r = 0; r < 4; ++r) {
    s.y[r] = _mm_add_epi32(_mm_mullo_epi32(y0, sse_load(kSseStarts.mul + 4 * r)),
                           sse_load(kSseStarts.add + 4 * r));
  }
  return s;
}

VELLORA_SSE41 inline void sse_step(SseLanes& s, Jump j) {
  const __m128i mul = _mm_set1_epi32(static_cast<int>(j.mul));
  const __m128i add = _mm_set1_epi32(static_cast<int>(j.add));
  for (__m128i& y : s.y) y = _mm_add_epi32(_mm_mullo_epi32(y, mul), add);
}

// The top byte of every lane, in byte order. Values are below 256 after the
// shift, so the saturating packs keep them.
VELLORA_SSE41 inline __m128i sse_keystream(const SseLanes& s) {
  const __m128i lo = _mm_packus_epi32(_mm_srli_epi32(s.y[0], 24), _mm_srli_epi32(s.y[1], 24));
  const __m128i hi = _mm_packus_epi32(_mm_srli_epi32(s.y[2], 24), _mm_srli_epi32(s.y[3], 24));
  return _mm_packus_epi16(lo, hi);
}

VELLORA_SSE41 inline __m128i sse_map(__m128i b, const SseMaps& m) {
  const __m128i low = _mm_shuffle_epi8(m.low, _mm_and_si128(b, m.nibble));
  const __m128i high = _mm_shuffle_epi8(m.high, _mm_and_si128(_mm_srli_epi16(b, 4), m.nibble));
  return _mm_xor_si128(low, high);
}

template <bool kEncode>
VELLORA_SSE41 inline __m128i sse_transform(__m128i b, __m128i k, const SseMaps& m) {
  return kEncode ? _mm_xor_si128(sse_map(b, m), k) : sse_map(_mm_xor_si128(b, k), m);
}

template <bool kEncode>
VELLORA_SSE41 inline void sse_block(uint8_t* p, SseLanes& s, const SseMaps& m) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   sse_transform<kEncode>(sse_load(p), sse_keystream(s), m));
  sse_step(s, kSseRound);
}

// A last partial block goes through a copy, so no byte past the end is touched.
template <bool kEncode>
VELLORA_SSE41 inline void sse_partial(uint8_t* p, size_t n, SseLanes& s, const SseMaps& m) {
  uint8_t block[kSseBlock] = {};
  copy_short(block, p, n);
  sse_block<kEncode>(block, s, m);
  copy_short(p, block, n);
}

template <bool kEncode>
VELLORA_SSE41 void sse_run(uint8_t* buffer, size_t length, uint32_t state) {
  const NibbleMaps& nibbles = kEncode ? kEncodeNibbles : kDecodeNibbles;
  const SseMaps m = {sse_load(nibbles.low), sse_load(nibbles.high), _mm_set1_epi8(0x0F)};
  SseLanes a = sse_start(state);
  SseLanes b = sse_start(kSseNext.mul * state + kSseNext.add);

  for (; length >= 2 * kSseBlock; length -= 2 * kSseBlock, buffer += 2 * kSseBlock) {
    sse_block<kEncode>(buffer, a, m);
    sse_block<kEncode>(buffer + kSseBlock, b, m);
  }
  if (length >= kSseBlock) {
    sse_block<kEncode>(buffer, a, m);
    buffer += kSseBlock;
    length -= kSseBlock;
    a = b;
  }
  if (length > 0) sse_partial<kEncode>(buffer, length, a, m);
}

// ---- AVX2 ---------------------------------------------------------------

#define VELLORA_AVX2 __attribute__((target("avx2")))

struct AvxLanes {
  __m256i y[4];
};

struct AvxMaps {
  __m256i low, high, nibble;
};

VELLORA_AVX2 inline __m256i avx_load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// A 16-entry table in both 128-bit halves, as the per-half pshufb wants it.
VELLORA_AVX2 inline __m256i avx_table(const uint8_t* t) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

VELLORA_AVX2 inline AvxLanes avx_start(uint32_t state) {
  const __m256i y0 = _mm256_set1_epi32(static_cast<int>(state << 8));
  AvxLanes s;
  for (unsigned r = 0; r < 4; ++r) {
    s.y[r] = _mm256_add_epi32(_mm256_mullo_epi32(y0, avx_load(kAvxStarts.mul + 8 * r)),
                              avx_load(kAvxStarts.add + 8 * r));
  }
  return s;
}

VELLORA_AVX2 inline void avx_step(AvxLanes& s, Jump j) {
  const __m256i mul = _mm256_set1_epi32(static_cast<int>(j.mul));
  const __m256i add = _mm256_set1_epi32(static_cast<int>(j.add));
  for (__m256i& y : s.y) y = _mm256_add_epi32(_mm256_mullo_epi32(y, mul), add);
}

VELLORA_AVX2 inline __m256i avx_keystream(const AvxLanes& s) {
  const __m256i lo =
      _mm256_packus_epi32(_mm256_srli_epi32(s.y[0], 24), _mm256_srli_epi32(s.y[1], 24));
  const __m256i hi =
      _mm256_packus_epi32(_mm256_srli_epi32(s.y[2], 24), _mm256_srli_epi32(s.y[3], 24));
  return _mm256_packus_epi16(lo, hi);
}

VELLORA_AVX2 inline __m256i avx_map(__m256i b, const AvxMaps& m) {
  const __m256i low = _mm256_shuffle_epi8(m.low, _mm256_and_si256(b, m.nibble));
  const __m256i high =
      _mm256_shuffle_epi8(m.high, _mm256_and_si256(_mm256_srli_epi16(b, 4), m.nibble));
  return _mm256_xor_si256(low, high);
}

template <bool kEncode>
VELLORA_AVX2 inline __m256i avx_transform(__m256i b, __m256i k, const AvxMaps& m) {
  return kEncode ? _mm256_xor_si256(avx_map(b, m), k) : avx_map(_mm256_xor_si256(b, k), m);
}

template <bool kEncode>
VELLORA_AVX2 inline void avx_block(uint8_t* p, AvxLanes& s, const AvxMaps& m) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                      avx_transform<kEncode>(avx_load(p), avx_keystream(s), m));
  avx_step(s, kAvxRound);
}

// Whole blocks here; what is left (under 32 bytes) goes to the SSE4.1 code,
// which every processor with AVX2 has, from the scalar state at that point.
template <bool kEncode>
VELLORA_AVX2 void avx_run(uint8_t* buffer, size_t length, uint32_t state) {
  if (length >= kAvxBlock) {
    const NibbleMaps& nibbles = kEncode ? kEncodeNibbles : kDecodeNibbles;
    const AvxMaps m = {avx_table(nibbles.low), avx_table(nibbles.high), _mm256_set1_epi8(0x0F)};
    AvxLanes a = avx_start(state);
    AvxLanes b = avx_start(kAvxNext.mul * state + kAvxNext.add);
    for (; length >= 2 * kAvxBlock; length -= 2 * kAvxBlock, buffer += 2 * kAvxBlock) {
      avx_block<kEncode>(buffer, a, m);
      avx_block<kEncode>(buffer + kAvxBlock, b, m);
      state = kAvxRoundFrom.mul * state + kAvxRoundFrom.add;
    }
    if (length >= kAvxBlock) {
      avx_block<kEncode>(buffer, a, m);
      buffer += kAvxBlock;
      length -= kAvxBlock;
      state = kAvxNext.mul * state + kAvxNext.add;
    }
  }
  if (length > 0) sse_run<kEncode>(buffer, length, state);
}

}  // namespace

VELLORA_SSE41 void encode_sse41(uint8_t* buffer, size_t length, uint32_t state) {
  sse_run<true>(buffer, length, state);
}
VELLORA_SSE41 void decode_sse41(uint8_t* buffer, size_t length, uint32_t state) {
  sse_run<false>(buffer, length, state);
}
VELLORA_AVX2 void encode_avx2(uint8_t* buffer, size_t length, uint32_t state) {
  avx_run<true>(buffer, length, state);
}
VELLORA_AVX2 void decode_avx2(uint8_t* buffer, size_t length, uint32_t state) {
  avx_run<false>(buffer, length, state);
}

}  // namespace vellora::scramble

#endif
