// Asks cpuid (x86) or the kernel's hardware capabilities (ARM) once, and
// keeps the answers: on a virtual machine every cpuid exits to the
// hypervisor, about a microsecond each, and every path family asks on its
// first call. Not __builtin_cpu_supports: it links the compiler runtime's
// CPU probe, which runs as a constructor when the library is loaded.
#include "base/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__) || (defined(__arm__) && !defined(__ARM_NEON))
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vellora {
namespace {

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
  unsigned eax, ebx, ecx, edx;
};

// Leaves 0, 1 and 7 and, where the system enabled it, xgetbv: nothing twice.
uint32_t ask_processor() {
  // Leaf 0; 0 without cpuid. (clang declares it to return int, gcc unsigned.)
  const auto highest = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
  CpuidLeaf l1{}, l7{};
  if (highest >= 1) __cpuid_count(1, 0, l1.eax, l1.ebx, l1.ecx, l1.edx);
  if (highest >= 7) __cpuid_count(7, 0, l7.eax, l7.ebx, l7.ecx, l7.edx);

  // XCR0 bits 1 and 2: the system saves SSE and AVX register state on
  // switches. xgetbv itself faults unless OSXSAVE says it is enabled.
  bool os_saves_ymm = false;
  if (l1.ecx & bit_OSXSAVE) {
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    os_saves_ymm = (lo & 0x6u) == 0x6u;
  }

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

uint32_t ask_processor() { return kNeon | flag((getauxval(AT_HWCAP) & HWCAP_PMULL) != 0, kPmull); }

#elif defined(__arm__)

uint32_t ask_processor() {
#if defined(__ARM_NEON)
  return kNeon;
#else
  return flag((getauxval(AT_HWCAP) & HWCAP_NEON) != 0, kNeon);
#endif
}

#else

uint32_t ask_processor() { return 0; }

#endif

// The answers, with kKnown once they are in. Threads that race on the first
// question each ask and store alike; a question after that asks nothing.
// No once primitive: the first pthread_once of a process costs a system call
// (the wake of waiters that are almost never there), about as much as a
// cpuid.
constexpr uint32_t kKnown = 1u << 31;
std::atomic<uint32_t> g_features{0};
std::atomic<uint32_t> g_reads{0};

// Out of line: one copy of the asking, not one in every question.
[[gnu::noinline]] uint32_t read_features() {
  const uint32_t features = ask_processor() | kKnown;
  g_reads.fetch_add(1, std::memory_order_relaxed);
  g_features.store(features, std::memory_order_relaxed);
  return features;
}

bool has(Feature feature) {
  uint32_t features = g_features.load(std::memory_order_relaxed);
  if ((features & kKnown) == 0) features = read_features();
  return (features & feature) != 0;
}

}  // namespace

bool cpu_has_sse41() { return has(kSse41); }
bool cpu_has_avx2() { return has(kAvx2); }
bool cpu_has_bmi2_popcnt() { return has(kBmi2Popcnt); }
bool cpu_has_neon() { return has(kNeon); }
bool cpu_has_pclmul() { return has(kPclmul); }
bool cpu_has_vpclmul() { return has(kVpclmul); }
bool cpu_has_pmull() { return has(kPmull); }

uint32_t cpu_feature_reads() { return g_reads.load(std::memory_order_relaxed); }

}  // namespace vellora
