// The processor's features asked first by many threads at once, in a forked
// child of a process that never asked (this file is part of
// vellora_first_build_threads_tests, whose own process asks nothing).
#include "base/cpu_features.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/base/cpu_features_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::answers;
using vellora_test::ask_through_every_family;
using vellora_test::in_child;

// Threads racing on the first question may each ask, but all find alike,
// and once the answers are in no thread asks again.
TEST(CpuFeatures, RacingFirstQuestionsFindAlikeAndAskNoMore) {
  const vellora_test::TempDir dir;
  const std::string text = dir.write("text", {0x68, 0x69, 0x0A});
  EXPECT_EQ(in_child([&] {
              vellora_test::LogCapture log;  // keeps the threads' lines out of the output
              constexpr int kThreads = 16;
              std::latch start(kThreads);
              std::atomic<uint32_t> first_answers{~0u};
              std::atomic<int> disagreements{0};
              auto ask_everything = [&] {
                ask_through_every_family(text);
                const uint32_t mine = answers();
                uint32_t expected = ~0u;
                if (!first_answers.compare_exchange_strong(expected, mine) && expected != mine) {
                  ++disagreements;
                }
              };
              std::vector<std::thread> threads;
              for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&] {
                  start.arrive_and_wait();
                  ask_everything();
                });
              }
              for (std::thread& thread : threads) thread.join();
              const uint32_t reads = vellora::cpu_feature_reads();
              EXPECT_GE(reads, 1u);
              threads.clear();
              for (int t = 0; t < kThreads; ++t) threads.emplace_back(ask_everything);
              for (std::thread& thread : threads) thread.join();
              EXPECT_EQ(disagreements.load(), 0);
              EXPECT_EQ(vellora::cpu_feature_reads(), reads);
            }),
            0);
}

}  // namespace
