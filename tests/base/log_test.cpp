/*
 * Two macro calls run under a capture, and comparing the whole list of lines checks the formatted
 * text, their order and that nothing extra appears.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

using vellora_test::LogCapture;
using vellora_test::LogLine;
using vellora_test::verbose;

TEST(Log, WritesOneVerboseLineUnderTheLibraryTag) {
  LogCapture log;
  VELLORA_LOG("id:%d res:%d 11111", -1234567, 2);
  VELLORA_LOG("txt_type_init end");
  EXPECT_EQ(log.lines(),
            (std::vector<LogLine>{verbose("id:-1234567 res:2 11111"), verbose("txt_type_init end")}));
}

}  // namespace
