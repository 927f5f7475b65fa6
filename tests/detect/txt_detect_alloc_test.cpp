// A detection call takes one 2048-byte block from the heap, the sample, and
// nothing else: whatever the file holds, whether it can be read at all, and
// also on the first call of a process, which builds the frequency table.
#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "detect/txt_detect.h"
#include "detect/txt_freq_table.h"
#include "tests/detect/detect_test_support.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/bytes.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using vellora_test::Allocations;
using vellora_test::count_allocations;
using vellora_test::Bytes;
using vellora_test::encode;
using vellora_test::hex;
using vellora_test::repeat;
using vellora_test::TempDir;

// Lines are formatted and handed over as usual, then dropped: a capturing
// logger would allocate for them.
void drop_line(const __android_logger_data*, const char*) {}

// Exactly one block, of the sample's size, and it was given back.
void expect_one_sample(const Allocations& a, const std::string& what) {
  EXPECT_EQ(a.count, 1u) << what;
  EXPECT_EQ(a.sizes[0], TXT_SAMPLE_SIZE) << what;
  EXPECT_EQ(a.frees, 1u) << what;
}

struct Files {
  TempDir dir;
  std::vector<std::string> paths;
  Files() {
    const std::string prose = "今天的天气很好，我们一起去公园散步，看看湖边的花。\n";
    const std::string traditional = "今天的天氣很好，我們一起去公園散步，看看湖邊的花。\n";
    auto to_4k = [](const Bytes& unit) {
      Bytes b = repeat(unit, 4096 / unit.size() + 1);
      b.resize(4096);
      return b;
    };
    paths = {
        dir.write("gbk", to_4k(encode("GBK", prose))),
        dir.write("big5", to_4k(encode("BIG5", traditional))),
        dir.write("utf8", to_4k(encode("UTF-8", prose))),
        dir.write("ascii", to_4k(hex("54 68 65 20 63 61 74 2E 0A"))),
        dir.write("utf16", hex("61 00 62 00")),
        dir.write("short", hex("68 69")),
        dir.write("mark", hex("FF FE 61 00")),
        dir.write("empty", {}),
        dir.at("missing"),
        dir.path(),  // a directory: opens, reads nothing
    };
  }
};

TEST(DetectAllocations, EveryCallTakesTheSampleAndNothingElse) {
  __android_log_set_logger(drop_line);
  const Files files;
  txt_type_init();
  for (const std::string& path : files.paths) {
    for (int round = 0; round < 3; ++round) {
      expect_one_sample(count_allocations([&] { txt_detect_encode_type(path.c_str()); }), path);
    }
  }
}

TEST(DetectAllocations, TheFirstCallBuildsTheTableWithoutAllocating) {
  const Files files;
  EXPECT_EQ(vellora_test::in_child([&] {
              __android_log_set_logger(drop_line);
              ASSERT_EQ(txt_freq_table_builds(), 0u);
              int32_t type = 0;
              expect_one_sample(
                  count_allocations([&] { type = txt_detect_encode_type(files.paths[0].c_str()); }),
                  "first call");
              EXPECT_EQ(type, TXT_ENCODE_GBK);
              EXPECT_EQ(txt_freq_table_builds(), 1u);
            }),
            0);
}

}  // namespace
