// The first build of the frequency table, raced by many threads making their
// first call at once. As in first_build_test.cpp, this binary never detects
// in its own process: the test forks and works in the child, which starts
// with the table unbuilt however the tests are run.

#include <gtest/gtest.h>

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

TEST(FirstBuild, ManyThreadsMakingTheirFirstCallAtOnceSeeACompleteTable) {
  const TempDir dir;
  struct Sample {
    std::string path;
    int32_t type;
  };
  // Texts whose verdicts rest on the table's weights.
  const Sample samples[] = {
      {dir.write("gbk", encode("GBK", "我们的生活中有很多美好的事情，大家一起学习中文。")),
       TXT_ENCODE_GBK},
      {dir.write("big5", encode("BIG5", "我們的生活中有很多美好的事情，大家一起學習中文。")),
       TXT_ENCODE_BIG5},
      {dir.write("ascii", hex("68 65 6C 6C 6F 0A")), TXT_ENCODE_UTF8},
  };
  constexpr int kThreads = 64;
  EXPECT_EQ(in_child([&] {
              LogCapture log;  // keeps the threads' lines out of the output
              std::latch start(kThreads);
              std::atomic<int> wrong_type{0};
              std::atomic<int> incomplete{0};
              std::vector<std::thread> threads;
              for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                  const Sample& sample = samples[t % 3];
                  start.arrive_and_wait();
                  // Half go through the driver, half straight to the build.
                  if (t % 2 == 0) {
                    if (txt_detect_encode_type(sample.path.c_str()) != sample.type) ++wrong_type;
                  } else {
                    txt_type_init();
                  }
                  if (nonzero_cells() != 1776) ++incomplete;
                });
              }
              for (std::thread& thread : threads) thread.join();
              EXPECT_EQ(wrong_type.load(), 0);
              EXPECT_EQ(incomplete.load(), 0) << "a call returned before the table was complete";
              EXPECT_EQ(txt_freq_table_builds(), 1u);
            }),
            0);
}

}  // namespace
