// What happens before the first build of the frequency table, and what
// builds it (first_build_threads_test.cpp races it from many threads).
// This binary never detects in its own process: each test forks and works in
// the child, so every child starts with the table unbuilt however the tests
// are run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/txt_detect.h"
#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"
#include "tests/detect/detect_test_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::encode;
using vellora_test::hex;
using vellora_test::in_child;
using vellora_test::LogCapture;
using vellora_test::LogLine;
using vellora_test::nonzero_cells;
using vellora_test::TempDir;

TEST(FirstBuild, EveryCellIsZeroUntilTheFirstInit) {
  EXPECT_EQ(in_child([] {
              ASSERT_EQ(txt_freq_table_builds(), 0u);
              EXPECT_EQ(nonzero_cells(), 0);
              txt_type_init();
              EXPECT_EQ(txt_freq_table_builds(), 1u);
              EXPECT_EQ(nonzero_cells(), 1776);
            }),
            0);
}

TEST(FirstBuild, MarksAndFailuresLeaveTheTableUnbuilt) {
  const TempDir dir;
  const std::string marks[] = {dir.write("le", hex("FF FE")), dir.write("be", hex("FE FF")),
                               dir.write("utf8", hex("EF BB BF"))};
  const std::string empty = dir.write("empty", {});
  const std::string text = dir.write("text", hex("68 69 0A"));
  EXPECT_EQ(in_child([&] {
              LogCapture log;
              EXPECT_EQ(txt_detect_encode_type(marks[0].c_str()), TXT_ENCODE_UNICODE);
              EXPECT_EQ(txt_detect_encode_type(marks[1].c_str()), TXT_ENCODE_UNICODE_BE);
              EXPECT_EQ(txt_detect_encode_type(marks[2].c_str()), TXT_ENCODE_UTF8);
              EXPECT_EQ(txt_detect_encode_type(empty.c_str()), TXT_ENCODE_GBK);
              EXPECT_EQ(txt_detect_encode_type((dir.path() + "/missing").c_str()), TXT_ENCODE_GBK);
              EXPECT_EQ(log.lines(), std::vector<LogLine>{});
              EXPECT_EQ(txt_freq_table_builds(), 0u);
              EXPECT_EQ(nonzero_cells(), 0);

              // The first scored call builds it; the next does not again.
              EXPECT_EQ(txt_detect_encode_type(text.c_str()), TXT_ENCODE_UTF8);
              EXPECT_EQ(txt_freq_table_builds(), 1u);
              EXPECT_EQ(log.texts().at(0), "txt_type_init end");
              log.clear();
              EXPECT_EQ(txt_detect_encode_type(text.c_str()), TXT_ENCODE_UTF8);
              EXPECT_EQ(txt_freq_table_builds(), 1u);
              EXPECT_EQ(log.texts().at(0), "txt_type_init end");
            }),
            0);
}

TEST(FirstBuild, ScoringASampleBuildsTheTableFirst) {
  const Bytes gbk = encode("GBK", "我们的生活中有很多美好的事情，大家一起学习中文。");
  const auto count = static_cast<uint32_t>(gbk.size());
  EXPECT_EQ(in_child([&] {
              LogCapture log;
              ASSERT_EQ(txt_freq_table_builds(), 0u);
              const TxtScores scores = txt_score_sample(gbk.data(), count);
              EXPECT_EQ(txt_freq_table_builds(), 1u);
              EXPECT_EQ(nonzero_cells(), 1776);
              EXPECT_EQ(scores.gbk, txt_gbk_score(gbk.data(), count));
              EXPECT_EQ(scores.big5, txt_big5_score(gbk.data(), count));
            }),
            0);
}

}  // namespace
