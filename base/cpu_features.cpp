// Asks cpuid (x86) or the kernel's hardware capabilities (ARM) once, and
// keeps the answers: on a virtual machine every cpuid exits to the
// hypervisor, about a microsecond each, and every path family asks on its
// first call. Not __builtin_cpu_supports: it links the compiler runtime's
// CPU probe, which runs as a constructor when the library is loaded.
#include "base/cpu_features.h"

#include <atomic>

#include "base/cpu_features_decode.h"

#if defined(__aarch64__) || (defined(__arm__) && !defined(__ARM_NEON))
#include <sys/auxv.h>
#endif

namespace vellora {
namespace {

using namespace vellora::cpu;

#if defined(__x86_64__) || defined(__i386__)

// Leaves 0, 1 and 7 and, where the system enabled it, xgetbv: nothing twice.
uint32_t ask_processor() {
  // Leaf 0; 0 without cpuid. (clang declares it to return int, gcc unsigned.)
  const auto highest = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
  CpuidAnswers a{};
  CpuidLeaf& l1 = a.leaf1;
  CpuidLeaf& l7 = a.leaf7;
  if (highest >= 1) __cpuid_count(1, 0, l1.eax, l1.ebx, l1.ecx, l1.edx);
  if (highest >= 7) __cpuid_count(7, 0, l7.eax, l7.ebx, l7.ecx, l7.edx);
  // xgetbv itself faults unless OSXSAVE says it is enabled.
  if (l1.ecx & bit_OSXSAVE) {
    uint32_t hi = 0;
    __asm__ volatile("xgetbv" : "=a"(a.xcr0), "=d"(hi) : "c"(0));
  }
  return x86_features(a);
}

#elif defined(__aarch64__) || (defined(__arm__) && !defined(__ARM_NEON))

uint32_t ask_processor() { return arm_features(getauxval(AT_HWCAP)); }

#elif defined(__arm__)

// The build's baseline has NEON: nothing to ask.
uint32_t ask_processor() { return arm_features(0); }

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
