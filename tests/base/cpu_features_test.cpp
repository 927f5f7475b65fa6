// The processor's features, asked once per process. Each test works in a
// forked child of a process that never asked (this file is part of
// vellora_first_build_tests, whose own process asks nothing); racing threads
// are cpu_features_threads_test.cpp's.
#include "base/cpu_features.h"

#include <gtest/gtest.h>

#if defined(__aarch64__) || defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include <vector>

#include "tests/base/cpu_features_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::answers;
using vellora_test::ask_through_every_family;
using vellora_test::in_child;

// Every path family's choice, a detection call and every question, three
// times over: one reading of the processor.
TEST(CpuFeatures, AskedOncePerProcessWhateverAsks) {
  const vellora_test::TempDir dir;
  const std::string text = dir.write("text", {0x68, 0x69, 0x0A});
  EXPECT_EQ(in_child([&] {
              vellora_test::LogCapture log;
              ASSERT_EQ(vellora::cpu_feature_reads(), 0u);
              const uint32_t first = answers();
              EXPECT_EQ(vellora::cpu_feature_reads(), 1u);
              for (int round = 0; round < 3; ++round) {
                ask_through_every_family(text);
                EXPECT_EQ(answers(), first);
              }
              EXPECT_EQ(vellora::cpu_feature_reads(), 1u);
            }),
            0);
}

struct Answer {
  const char* feature;
  bool answer;
  bool probe;
};

// The library's answers beside what the compiler's own probe (which a test
// may run, unlike the library) or the kernel says.
std::vector<Answer> answers_and_probes() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const bool sse41 = __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
  const bool avx2 = sse41 && __builtin_cpu_supports("avx2");
  const bool pclmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return {
      {"sse41", vellora::cpu_has_sse41(), sse41},
      {"avx2", vellora::cpu_has_avx2(), avx2},
      {"bmi2_popcnt", vellora::cpu_has_bmi2_popcnt(),
       __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2")},
      {"pclmul", vellora::cpu_has_pclmul(), pclmul},
      {"vpclmul", vellora::cpu_has_vpclmul(),
       avx2 && pclmul && __builtin_cpu_supports("vpclmulqdq")},
      {"neon", vellora::cpu_has_neon(), false},
      {"pmull", vellora::cpu_has_pmull(), false},
  };
#elif defined(__aarch64__)
  return {
      {"neon", vellora::cpu_has_neon(), true},
      {"pmull", vellora::cpu_has_pmull(), (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0},
      {"avx2", vellora::cpu_has_avx2(), false},
  };
#elif defined(__arm__)
  return {
      {"neon", vellora::cpu_has_neon(), (getauxval(AT_HWCAP) & HWCAP_NEON) != 0},
      {"pmull", vellora::cpu_has_pmull(), false},
      {"avx2", vellora::cpu_has_avx2(), false},
  };
#else
  return {};
#endif
}

TEST(CpuFeatures, TheKeptAnswersAreTheProcessors) {
  EXPECT_EQ(in_child([] {
              for (const Answer& a : answers_and_probes()) {
                EXPECT_EQ(a.answer, a.probe) << a.feature;
              }
            }),
            0);
}

}  // namespace
