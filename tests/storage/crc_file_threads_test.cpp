// Saves and loads of one file from many threads at once: every save answers
// 0, and every load sees the old file or the new one, whole.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "storage/crc_file.h"
#include "tests/storage/crc_file_support.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::load;
using vellora_test::LogCapture;
using vellora_test::pattern;
using vellora_test::save;
using vellora_test::TempDir;
using Names = std::vector<std::string>;

TEST(CrcFile, LoadsDuringSavesSeeTheOldFileOrTheNewOneWhole) {
  TempDir dir;
  LogCapture log;  // keeps the saves' lines off stderr
  const std::string target = dir.at("data.crc");
  const Bytes a = pattern(3000, 1);
  const Bytes b = pattern(3000, 2);
  Bytes first = a;
  // The file has to exist before the loaders start, or a load could fail merely because nothing
  // was saved yet.
  ASSERT_EQ(save(target, first), CRC_FILE_OK);

  std::atomic<bool> saving{true};
  std::atomic<int> failed_saves{0};
  std::atomic<int> loads{0};
  std::atomic<int> bad_loads{0};
  std::atomic<int> last_bad_result{0};
  // Each save gets its own copy, so the threads share only the file. The two savers take the
  // payloads in opposite order, so both contents keep replacing each other.
  const auto saver = [&](const Bytes& even, const Bytes& odd) {
    for (int i = 0; i < 100; ++i) {
      Bytes buffer = i % 2 == 0 ? even : odd;
      if (save(target, buffer) != CRC_FILE_OK) ++failed_saves;
    }
  };
  const auto loader = [&] {
    while (saving) {
      Bytes buffer(3000);
      const int32_t result = load(target, buffer);
      ++loads;
      // An OK result isn't enough: the bytes must equal one whole payload, so a mix of the two
      // counts as bad.
      if (result != CRC_FILE_OK || (buffer != a && buffer != b)) {
        ++bad_loads;
        last_bad_result = result;
      }
    }
  };
  std::vector<std::thread> loaders;
  for (int i = 0; i < 3; ++i) loaders.emplace_back(loader);
  std::thread saver_ab(saver, std::cref(a), std::cref(b));
  std::thread saver_ba(saver, std::cref(b), std::cref(a));
  saver_ab.join();
  saver_ba.join();
  // Must come before the loaders are joined, since they run until it is cleared, and after the
  // savers, so that loads overlap the saves.
  saving = false;
  for (std::thread& t : loaders) t.join();

  EXPECT_EQ(failed_saves, 0);
  // Without at least one load, zero bad loads would prove nothing.
  EXPECT_GT(loads, 0);
  EXPECT_EQ(bad_loads, 0) << "last bad result " << last_bad_result << " of " << loads << " loads";
  EXPECT_EQ(dir.names(), Names{"data.crc"});
}

}  // namespace
