// The processor's features, asked once per process. Each test works in a
// forked child of a process that never asked (this file is part of
// vellora_first_build_tests, whose own process asks nothing); racing threads
// are cpu_features_threads_test.cpp's.
#include "base/cpu_features.h"

#include <gtest/gtest.h>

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

TEST(CpuFeatures, TheKeptAnswersAreTheProcessors) {
  EXPECT_EQ(in_child([] {
              const vellora_test::Offered o = vellora_test::offered();
              EXPECT_EQ(vellora::cpu_has_sse41(), o.sse41);
              EXPECT_EQ(vellora::cpu_has_avx2(), o.avx2);
              EXPECT_EQ(vellora::cpu_has_bmi2_popcnt(), o.bmi2_popcnt);
              EXPECT_EQ(vellora::cpu_has_pclmul(), o.pclmul);
              EXPECT_EQ(vellora::cpu_has_vpclmul(), o.vpclmul);
              EXPECT_EQ(vellora::cpu_has_neon(), o.neon);
              EXPECT_EQ(vellora::cpu_has_pmull(), o.pmull);
            }),
            0);
}

}  // namespace
