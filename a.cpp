#include <immintrin.h>
#include <stdint.h>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt")
#endif
#include "hdr.h"
namespace {
struct Avx2 {
  static uint64_t mask(const uint8_t* q) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    // Through uint32_t, since movemask returns int: a set top bit in q[31] would otherwise
    // sign-extend into bits 32 to 63.
    return static_cast<uint32_t>(_mm256_movemask_epi8(v));
  }
};
}
uint64_t go(const uint8_t* p, int n) { return run<Avx2>(p, n); }
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
