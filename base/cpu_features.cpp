// Asks cpuid (x86) or the kernel's hardware capabilities (ARM). Not
// __builtin_cpu_supports: it links the compiler runtime's CPU probe, which
// runs as a constructor when the library is loaded.
#include "base/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__) || (defined(__arm__) && !defined(__ARM_NEON))
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vellora {

#if defined(__x86_64__) || defined(__i386__)

namespace {

struct CpuidLeaf {
  unsigned eax, ebx, ecx, edx;
};

bool cpuid(unsigned leaf, CpuidLeaf& out) {
  return __get_cpuid_count(leaf, 0, &out.eax, &out.ebx, &out.ecx, &out.edx) != 0;
}

// XCR0 bits 1 and 2: the system saves SSE and AVX register state on switches.
bool os_saves_ymm() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 0x6u) == 0x6u;
}

}  // namespace

bool cpu_has_sse41() {
  CpuidLeaf l{};
  return cpuid(1, l) && (l.ecx & bit_SSSE3) && (l.ecx & bit_SSE4_1);
}

// AVX2 code here leaves short tails to SSE4.1 code, so it asks for both.
bool cpu_has_avx2() {
  if (!cpu_has_sse41()) return false;
  CpuidLeaf l1{}, l7{};
  if (!cpuid(1, l1) || !(l1.ecx & bit_OSXSAVE) || !(l1.ecx & bit_AVX)) return false;
  return os_saves_ymm() && cpuid(7, l7) && (l7.ebx & bit_AVX2);
}

bool cpu_has_bmi2_popcnt() {
  CpuidLeaf l1{}, l7{};
  return cpuid(1, l1) && (l1.ecx & bit_POPCNT) && cpuid(7, l7) && (l7.ebx & bit_BMI) &&
         (l7.ebx & bit_BMI2);
}

bool cpu_has_neon() { return false; }

bool cpu_has_pclmul() {
  CpuidLeaf l{};
  return cpuid(1, l) && (l.edx & bit_SSE2) && (l.ecx & bit_PCLMUL);
}

// The 256-bit code leaves short buffers and tails to 128-bit code.
bool cpu_has_vpclmul() {
  CpuidLeaf l7{};
  return cpu_has_avx2() && cpu_has_pclmul() && cpuid(7, l7) && (l7.ecx & bit_VPCLMULQDQ);
}

bool cpu_has_pmull() { return false; }

#elif defined(__aarch64__) || defined(__arm__)

bool cpu_has_sse41() { return false; }
bool cpu_has_avx2() { return false; }
bool cpu_has_pclmul() { return false; }
bool cpu_has_vpclmul() { return false; }
bool cpu_has_bmi2_popcnt() { return false; }

bool cpu_has_neon() {
#if defined(__aarch64__) || defined(__ARM_NEON)
  return true;
#else
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
}

bool cpu_has_pmull() {
#if defined(__aarch64__)
  return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#else
  return false;
#endif
}

#else

bool cpu_has_sse41() { return false; }
bool cpu_has_avx2() { return false; }
bool cpu_has_bmi2_popcnt() { return false; }
bool cpu_has_neon() { return false; }
bool cpu_has_pclmul() { return false; }
bool cpu_has_vpclmul() { return false; }
bool cpu_has_pmull() { return false; }

#endif

}  // namespace vellora
