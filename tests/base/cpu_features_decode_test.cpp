// The processor's answers as the library reads them, on made-up answers: each
// feature is on when the bits the processor manuals name for it are set, in
// the register they name, and off when any one of them is clear, whatever the
// other registers hold (a processor may set the same bit number elsewhere).
#include "base/cpu_features_decode.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vellora::cpu::Feature;

#if defined(__x86_64__) || defined(__i386__)

using vellora::cpu::CpuidAnswers;
using vellora::cpu::x86_features;

// Where a bit is read: a register of cpuid leaf 1 or 7 (subleaf 0), or XCR0.
enum Where { kL1Eax, kL1Ebx, kL1Ecx, kL1Edx, kL7Eax, kL7Ebx, kL7Ecx, kL7Edx, kXcr0 };
constexpr Where kEveryWhere[] = {kL1Eax, kL1Ebx, kL1Ecx, kL1Edx, kL7Eax,
                                 kL7Ebx, kL7Ecx, kL7Edx, kXcr0};

struct Bit {
  const char* name;
  Where where;
  unsigned bit;
};

// From the processor manuals' cpuid tables, not from <cpuid.h>.
constexpr Bit kSsse3{"SSSE3", kL1Ecx, 9};
constexpr Bit kSse41Bit{"SSE4.1", kL1Ecx, 19};
constexpr Bit kPopcnt{"POPCNT", kL1Ecx, 23};
constexpr Bit kOsxsave{"OSXSAVE", kL1Ecx, 27};
constexpr Bit kAvx{"AVX", kL1Ecx, 28};
constexpr Bit kPclmulqdq{"PCLMULQDQ", kL1Ecx, 1};
constexpr Bit kSse2{"SSE2", kL1Edx, 26};
constexpr Bit kBmi1{"BMI1", kL7Ebx, 3};
constexpr Bit kAvx2Bit{"AVX2", kL7Ebx, 5};
constexpr Bit kBmi2{"BMI2", kL7Ebx, 8};
constexpr Bit kVpclmulqdq{"VPCLMULQDQ", kL7Ecx, 10};
constexpr Bit kXcr0Sse{"XCR0 SSE state", kXcr0, 1};
constexpr Bit kXcr0Avx{"XCR0 AVX state", kXcr0, 2};

struct Needs {
  const char* feature;
  Feature bit;
  std::vector<Bit> bits;
};

// What each feature stands on: the instructions its code runs, those of the
// narrower code it leaves tails to, and the system's saving of the registers.
const std::vector<Needs>& every_feature() {
  static const std::vector<Bit> avx2 = {kSsse3, kSse41Bit, kAvx, kOsxsave,
                                        kXcr0Sse, kXcr0Avx, kAvx2Bit};
  static const std::vector<Needs> needs = {
      {"sse41", vellora::cpu::kSse41, {kSsse3, kSse41Bit}},
      {"avx2", vellora::cpu::kAvx2, avx2},
      {"bmi2_popcnt", vellora::cpu::kBmi2Popcnt, {kPopcnt, kBmi1, kBmi2}},
      {"pclmul", vellora::cpu::kPclmul, {kSse2, kPclmulqdq}},
      {"vpclmul", vellora::cpu::kVpclmul, [] {
         std::vector<Bit> bits = avx2;
         bits.insert(bits.end(), {kSse2, kPclmulqdq, kVpclmulqdq});
         return bits;
       }()},
  };
  return needs;
}

// The answers as words indexed by Where, so that a bit can go anywhere.
using Words = std::array<uint64_t, std::size(kEveryWhere)>;

CpuidAnswers answers(const Words& w) {
  auto r = [&](Where where) { return static_cast<uint32_t>(w[where]); };
  return {{r(kL1Eax), r(kL1Ebx), r(kL1Ecx), r(kL1Edx)},
          {r(kL7Eax), r(kL7Ebx), r(kL7Ecx), r(kL7Edx)},
          r(kXcr0)};
}

void set(Words& w, Where where, unsigned bit, bool on) {
  w[where] = on ? w[where] | uint64_t{1} << bit : w[where] & ~(uint64_t{1} << bit);
}

// The features these answers should give: those whose every bit is set.
uint32_t expected_features(const Words& w) {
  uint32_t features = 0;
  for (const Needs& n : every_feature()) {
    bool all = true;
    for (const Bit& b : n.bits) all = all && (w[b.where] >> b.bit & 1) != 0;
    if (all) features |= n.bit;
  }
  return features;
}

uint32_t decoded(const Words& w) { return x86_features(answers(w)); }

Words with(const std::vector<Bit>& bits) {
  Words w{};
  for (const Bit& b : bits) set(w, b.where, b.bit, true);
  return w;
}

Words every_bit_set() {
  Words w;
  w.fill(0xFFFFFFFFu);
  return w;
}

TEST(CpuFeaturesDecode, NothingAnsweredIsNoFeatureAndEverythingIsEveryFeature) {
  EXPECT_EQ(decoded(Words{}), 0u);
  EXPECT_EQ(decoded(every_bit_set()), vellora::cpu::kSse41 | vellora::cpu::kAvx2 |
                                          vellora::cpu::kBmi2Popcnt | vellora::cpu::kPclmul |
                                          vellora::cpu::kVpclmul);
}

TEST(CpuFeaturesDecode, AFeatureIsOnWithTheBitsItNeedsAndNothingElse) {
  for (const Needs& n : every_feature()) {
    const Words w = with(n.bits);
    EXPECT_NE(decoded(w) & n.bit, 0u) << n.feature;
    EXPECT_EQ(decoded(w), expected_features(w)) << n.feature << ": what else it turns on";
  }
}

TEST(CpuFeaturesDecode, EachBitCountsOnlyInItsOwnRegister) {
  for (const Needs& n : every_feature()) {
    for (const Bit& missing : n.bits) {
      SCOPED_TRACE(std::string(n.feature) + " without " + missing.name);
      // Set at its bit number in every register but its own.
      Words everywhere_else = every_bit_set();
      set(everywhere_else, missing.where, missing.bit, false);
      EXPECT_EQ(decoded(everywhere_else) & n.bit, 0u) << "every other bit set";
      EXPECT_EQ(decoded(everywhere_else), expected_features(everywhere_else));
      // Only the feature's own bits, this one moved to each other register.
      for (Where elsewhere : kEveryWhere) {
        if (elsewhere == missing.where) continue;
        Words moved = with(n.bits);
        set(moved, missing.where, missing.bit, false);
        set(moved, elsewhere, missing.bit, true);
        EXPECT_EQ(decoded(moved) & n.bit, 0u) << "moved to register " << elsewhere;
      }
    }
  }
}

#elif defined(__aarch64__) || defined(__arm__)

using vellora::cpu::arm_features;

struct Case {
  const char* what;
  unsigned long hwcap;
  uint32_t features;
};

// AT_HWCAP's bits from the kernel's ABI: AArch64 PMULL is bit 4, 32-bit
// ARM NEON bit 12.
TEST(CpuFeaturesDecode, TheHardwareCapabilitiesWordGivesTheFeatures) {
  const unsigned long all = ~0ul;
#if defined(__aarch64__)
  const Case cases[] = {
      {"nothing: NEON is always there", 0, vellora::cpu::kNeon},
      {"PMULL alone", 1ul << 4, vellora::cpu::kNeon | vellora::cpu::kPmull},
      {"everything", all, vellora::cpu::kNeon | vellora::cpu::kPmull},
      {"everything but PMULL", all & ~(1ul << 4), vellora::cpu::kNeon},
  };
#elif defined(__ARM_NEON)
  const Case cases[] = {
      {"nothing: the build's baseline has NEON", 0, vellora::cpu::kNeon},
      {"everything", all, vellora::cpu::kNeon},
  };
#else
  const Case cases[] = {
      {"nothing", 0, 0},
      {"NEON alone", 1ul << 12, vellora::cpu::kNeon},
      {"everything", all, vellora::cpu::kNeon},
      {"everything but NEON", all & ~(1ul << 12), 0},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(arm_features(c.hwcap), c.features) << c.what;
}

#endif

}  // namespace
