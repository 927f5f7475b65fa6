// CRC-16 by carry-less multiply folding (the math is in crc16_kernels.h):
// PCLMULQDQ on 128-bit registers, and VPCLMULQDQ with AVX2, which multiplies
// in both 128-bit halves of a 256-bit register at once. The build targets
// the baseline; these functions carry their own target attributes and are
// only called once the processor has been checked (cpu_features.h).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "storage/crc16_kernels.h"

namespace vellora::crc16 {
namespace {

#define VELLORA_PCLMUL __attribute__((target("pclmul,sse2")))

VELLORA_PCLMUL inline __m128i constants(Fold f) {
  return _mm_set_epi64x(static_cast<long long>(f.for_high), static_cast<long long>(f.for_low));
}

VELLORA_PCLMUL inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x moved along by the fold k, plus the next block.
VELLORA_PCLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

VELLORA_PCLMUL uint16_t update_pclmul(uint16_t crc, const uint8_t* bytes, size_t length) {
  if (length < kFoldMinimum) return update_slice16(crc, bytes, length);

  __m128i x = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
  bytes += 16;
  length -= 16;

  if (length >= 16 * (2 * kFoldLanes - 1)) {
    __m128i lane[kFoldLanes];
    lane[0] = x;
    for (size_t i = 1; i < kFoldLanes; ++i) lane[i] = load(bytes + 16 * (i - 1));
    bytes += 16 * (kFoldLanes - 1);
    length -= 16 * (kFoldLanes - 1);
    const __m128i stride = constants(kFoldStride);
    for (; length >= 16 * kFoldLanes; bytes += 16 * kFoldLanes, length -= 16 * kFoldLanes) {
      for (size_t i = 0; i < kFoldLanes; ++i) lane[i] = fold(lane[i], stride, load(bytes + 16 * i));
    }
    const __m128i block = constants(kFoldBlock);
    x = lane[0];
    for (size_t i = 1; i < kFoldLanes; ++i) x = fold(x, block, lane[i]);
  }

  const __m128i block = constants(kFoldBlock);
  for (; length >= 16; bytes += 16, length -= 16) x = fold(x, block, load(bytes));

  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
  return update_slice16(update_slice16(0, folded, 16), bytes, length);
}

#define VELLORA_VPCLMUL __attribute__((target("avx2,vpclmulqdq,pclmul")))

namespace {

constexpr size_t kWideLanes = kWideFoldLanes;
constexpr size_t kWideStride = 32 * kWideLanes;

VELLORA_VPCLMUL inline __m256i load_wide(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VELLORA_VPCLMUL inline __m256i fold_wide(__m256i x, __m256i k, __m256i next) {
  const __m256i low = _mm256_clmulepi64_epi128(x, k, 0x00);
  const __m256i high = _mm256_clmulepi64_epi128(x, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

}  // namespace

VELLORA_VPCLMUL uint16_t update_vpclmul(uint16_t crc, const uint8_t* bytes, size_t length) {
  // Below two strides the eight registers would hardly be used before they
  // are folded together.
  if (length < 2 * kWideStride) return update_pclmul(crc, bytes, length);

  __m256i lane[kWideLanes];
  for (size_t i = 0; i < kWideLanes; ++i) lane[i] = load_wide(bytes + 32 * i);
  lane[0] = _mm256_xor_si256(lane[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(crc)));
  bytes += kWideStride;
  length -= kWideStride;

  const __m256i stride = _mm256_broadcastsi128_si256(constants(kFoldWideStride));
  for (; length >= kWideStride; bytes += kWideStride, length -= kWideStride) {
    for (size_t i = 0; i < kWideLanes; ++i) {
      lane[i] = fold_wide(lane[i], stride, load_wide(bytes + 32 * i));
    }
  }

  // The sixteen blocks in message order: each register's low half, then its high half.
  const __m128i block = constants(kFoldBlock);
  __m128i x = _mm256_castsi256_si128(lane[0]);
  x = fold(x, block, _mm256_extracti128_si256(lane[0], 1));
  for (size_t i = 1; i < kWideLanes; ++i) {
    x = fold(x, block, _mm256_castsi256_si128(lane[i]));
    x = fold(x, block, _mm256_extracti128_si256(lane[i], 1));
  }
  for (; length >= 16; bytes += 16, length -= 16) x = fold(x, block, load(bytes));

  alignas(16) uint8_t folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(folded), x);
  return update_slice16(update_slice16(0, folded, 16), bytes, length);
}

#undef VELLORA_VPCLMUL
#undef VELLORA_PCLMUL

}  // namespace vellora::crc16

#endif
