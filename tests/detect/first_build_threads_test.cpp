// The first build of the frequency table, raced by many threads making their
// first call at once, and raced for certain: the first call held by the
// hook of txt_freq_table.h between its claim and its placing while every
// other thread makes its own. As in first_build_test.cpp, this binary never
// detects in its own process: each test forks and works in the child, which
// starts with the table unbuilt however the tests are run.

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "detect/txt_detect.h"
#include "detect/txt_freq_table.h"
#include "tests/detect/detect_test_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::encode;
using vellora_test::hex;
using vellora_test::in_child;
using vellora_test::LogCapture;
using vellora_test::nonzero_cells;
using vellora_test::TempDir;

struct Sample {
  std::string path;
  int32_t type;
};

// Texts whose verdicts rest on the table's weights, written to dir.
std::vector<Sample> samples_in(const TempDir& dir) {
  return {
      {dir.write("gbk", encode("GBK", "我们的生活中有很多美好的事情，大家一起学习中文。")),
       TXT_ENCODE_GBK},
      {dir.write("big5", encode("BIG5", "我們的生活中有很多美好的事情，大家一起學習中文。")),
       TXT_ENCODE_BIG5},
      {dir.write("ascii", hex("68 65 6C 6C 6F 0A")), TXT_ENCODE_UTF8},
  };
}

// What the first calls found on return: a wrong verdict, a table not yet
// complete; and how many returned.
struct Tally {
  std::atomic<int> wrong_type{0};
  std::atomic<int> incomplete{0};
  std::atomic<int> returned{0};
};

// Call t: half through the driver, half straight to the build.
void first_call(int t, const std::vector<Sample>& samples, Tally& tally) {
  if (t % 2 == 0) {
    const Sample& sample = samples[static_cast<size_t>(t / 2) % samples.size()];
    if (txt_detect_encode_type(sample.path.c_str()) != sample.type) ++tally.wrong_type;
  } else {
    txt_type_init();
  }
  if (nonzero_cells() != 1776) ++tally.incomplete;
  ++tally.returned;
}

TEST(FirstBuild, ManyThreadsMakingTheirFirstCallAtOnceSeeACompleteTable) {
  const TempDir dir;
  const std::vector<Sample> samples = samples_in(dir);
  constexpr int kThreads = 64;
  EXPECT_EQ(in_child([&] {
              LogCapture log;  // keeps the threads' lines out of the output
              std::latch start(kThreads);
              Tally tally;
              std::vector<std::thread> threads;
              for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                  start.arrive_and_wait();
                  first_call(t, samples, tally);
                });
              }
              for (std::thread& thread : threads) thread.join();
              EXPECT_EQ(tally.wrong_type.load(), 0);
              EXPECT_EQ(tally.incomplete.load(), 0) << "a call returned before the table was complete";
              EXPECT_EQ(txt_freq_table_builds(), 1u);
            }),
            0);
}

// What the hook saw: claims of the table, calls that began to wait for it,
// and whether the first claim may go on to place it.
std::atomic<int> g_claims{0};
std::atomic<int> g_waiting{0};
std::atomic<bool> g_release{false};

void hold_the_first_claim(TxtFreqHookPoint point) {
  if (point == TXT_FREQ_WAITING) {
    ++g_waiting;
  } else if (g_claims.fetch_add(1) == 0) {
    while (!g_release.load()) sched_yield();
  }
}

// Every other first call comes while the first one holds its claim: each
// waits for the table (none returns, none claims it again), and once it is
// in place each returns with it complete.
TEST(FirstBuild, CallsRacingAHeldFirstBuildWaitForItAndNeverBuildAgain) {
  const TempDir dir;
  const std::vector<Sample> samples = samples_in(dir);
  constexpr int kThreads = 16;
  EXPECT_EQ(in_child([&] {
              LogCapture log;  // keeps the threads' lines out of the output
              txt_freq_table_hook = hold_the_first_claim;
              std::thread first([] { txt_type_init(); });
              while (g_claims.load() == 0) sched_yield();

              Tally tally;
              std::vector<std::thread> threads;
              for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] { first_call(t, samples, tally); });
              }
              // Each call either waits or (wrongly) has returned.
              while (g_waiting.load() + tally.returned.load() < kThreads) sched_yield();
              EXPECT_EQ(tally.returned.load(), 0) << "calls returned before the table was in place";
              EXPECT_EQ(g_claims.load(), 1) << "another call claimed the table";
              EXPECT_EQ(txt_freq_table_builds(), 0u);

              g_release = true;
              first.join();
              for (std::thread& thread : threads) thread.join();
              EXPECT_EQ(tally.wrong_type.load(), 0);
              EXPECT_EQ(tally.incomplete.load(), 0);
              EXPECT_EQ(txt_freq_table_builds(), 1u);
              txt_freq_table_hook = nullptr;
            }),
            0);
}

}  // namespace
