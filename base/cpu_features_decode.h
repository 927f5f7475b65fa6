// What the processor's raw answers mean to the library: pure functions from
// cpuid and xgetbv register values (x86) or the kernel's hardware capability
// word (ARM) to the features that cpu_features.h answers. cpu_features.cpp
// calls them with the processor's answers; tests call them with made-up ones.
// Inside the library only (inline, not exported).
#pragma once

#include <stdint.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__) || defined(__arm__)
#include <asm/hwcap.h>
#endif

namespace vellora::cpu {

// One bit a feature, as cpu_features.cpp keeps them.
enum Feature : uint32_t {
  kSse41 = 1u << 0,
  kAvx2 = 1u << 1,
  kBmi2Popcnt = 1u << 2,
  kNeon = 1u << 3,
  kPclmul = 1u << 4,
  kVpclmul = 1u << 5,
  kPmull = 1u << 6,
};

constexpr uint32_t flag(bool on, Feature feature) { return on ? feature : 0u; }

#if defined(__x86_64__) || defined(__i386__)

struct CpuidLeaf {
  uint32_t eax, ebx, ecx, edx;
};

// Leaves 1 and 7 (subleaf 0), all zero where the processor has no such leaf,
// and the low half of XCR0, 0 where OSXSAVE is clear (xgetbv would fault).
struct CpuidAnswers {
  CpuidLeaf leaf1;
  CpuidLeaf leaf7;
  uint32_t xcr0;
};

constexpr uint32_t x86_features(const CpuidAnswers& a) {
  const CpuidLeaf& l1 = a.leaf1;
  const CpuidLeaf& l7 = a.leaf7;
  // XCR0 bits 1 and 2: the system saves SSE and AVX register state on switches.
  const bool os_saves_ymm = (a.xcr0 & 0x6u) == 0x6u && (l1.ecx & bit_OSXSAVE) != 0;
  const bool sse41 = (l1.ecx & bit_SSSE3) && (l1.ecx & bit_SSE4_1);
  // AVX2 code here leaves short tails to SSE4.1 code, so it asks for both.
  const bool avx2 = sse41 && (l1.ecx & bit_AVX) && os_saves_ymm && (l7.ebx & bit_AVX2);
  const bool bmi2_popcnt = (l1.ecx & bit_POPCNT) && (l7.ebx & bit_BMI) && (l7.ebx & bit_BMI2);
  const bool pclmul = (l1.edx & bit_SSE2) && (l1.ecx & bit_PCLMUL);
  // The 256-bit code leaves short buffers and tails to 128-bit code.
  const bool vpclmul = avx2 && pclmul && (l7.ecx & bit_VPCLMULQDQ);
  return flag(sse41, kSse41) | flag(avx2, kAvx2) | flag(bmi2_popcnt, kBmi2Popcnt) |
         flag(pclmul, kPclmul) | flag(vpclmul, kVpclmul);
}

#elif defined(__aarch64__)

// AT_HWCAP: NEON is always there; PMULL comes with the AES extension.
constexpr uint32_t arm_features(unsigned long hwcap) {
  return kNeon | flag((hwcap & HWCAP_PMULL) != 0, kPmull);
}

#elif defined(__arm__)

// AT_HWCAP, unless the build's baseline has NEON already.
constexpr uint32_t arm_features([[maybe_unused]] unsigned long hwcap) {
#if defined(__ARM_NEON)
  return kNeon;
#else
  return flag((hwcap & HWCAP_NEON) != 0, kNeon);
#endif
}

#endif

}  // namespace vellora::cpu
