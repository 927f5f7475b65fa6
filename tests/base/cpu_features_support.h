// The processor's features as the tests ask and compare them: everything in
// the library that asks, every answer at once, and what the processor offers
// by other means than the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#if defined(__aarch64__) || defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include "base/cpu_features.h"
#include "detect/txt_detect.h"
#include "detect/txt_score_paths.h"
#include "storage/crc16_paths.h"
#include "storage/scramble_paths.h"

namespace vellora_test {

// Every answer, one bit each.
inline uint32_t answers() {
  const bool all[] = {vellora::cpu_has_sse41(), vellora::cpu_has_avx2(),
                      vellora::cpu_has_bmi2_popcnt(), vellora::cpu_has_neon(),
                      vellora::cpu_has_pclmul(), vellora::cpu_has_vpclmul(),
                      vellora::cpu_has_pmull()};
  uint32_t bits = 0;
  for (size_t i = 0; i < std::size(all); ++i) bits |= (all[i] ? 1u : 0u) << i;
  return bits;
}

// Every path family's choice and a detection call of the file at path.
inline void ask_through_every_family(const std::string& path) {
  vellora::scramble::active_path();
  vellora::crc16::active_path();
  vellora::detect::active_score_path();
  txt_detect_encode_type(path.c_str());
}

// What the processor offers by the compiler's own probe (which a test may
// run, unlike the library) or the kernel's word, with the same needs as the
// library's answers: SSSE3 with SSE4.1, SSE4.1 under AVX2, SSE2 with
// PCLMULQDQ, both under VPCLMULQDQ.
struct Offered {
  bool sse41, avx2, bmi2_popcnt, pclmul, vpclmul, neon, pmull;
};

inline Offered offered() {
  Offered o{};
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  o.sse41 = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
  o.avx2 = o.sse41 && __builtin_cpu_supports("avx2");
  o.bmi2_popcnt = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                  __builtin_cpu_supports("bmi2");
  o.pclmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  o.vpclmul = o.avx2 && o.pclmul && __builtin_cpu_supports("vpclmulqdq");
#elif defined(__aarch64__)
  o.neon = true;
  o.pmull = (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#elif defined(__arm__)
  o.neon = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
  return o;
}

}  // namespace vellora_test
