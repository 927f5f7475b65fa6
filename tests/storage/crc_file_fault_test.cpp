// Faults made for real in a child process: a file size limit that stops the
// writes part way, and a user without the rights to read or create files.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "storage/crc_file.h"
#include "tests/storage/crc_file_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::parse_save_line;
using vellora_test::pattern;
using vellora_test::read_bytes;
using vellora_test::stored_form;
using vellora_test::TempDir;
using vellora_test::values_from_child;
using vellora_test::write_bytes;
using Names = std::vector<std::string>;

int32_t load(const std::string& path, Bytes& buffer) {
  return file_load_data_crc(path.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
}

TEST(CrcFileFaults, SaveThatRunsOutOfSpaceKeepsTheOldFile) {
  const Bytes old = pattern(5000, 9);
  const Bytes payload = pattern(1000, 4);
  struct Case {
    rlim_t limit;    // bytes the new file may grow to
    int32_t result;
    int32_t res;     // checksum bytes written, as the log line says
  };
  const Case cases[] = {
      {0, CRC_FILE_ERR_CRC_IO, 0},
      {1, CRC_FILE_ERR_CRC_IO, 1},
      {2, CRC_FILE_ERR_DATA_IO, 2},
      {501, CRC_FILE_ERR_DATA_IO, 2},
      {1001, CRC_FILE_ERR_DATA_IO, 2},
      {1002, CRC_FILE_OK, 2},  // exactly enough room
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string target = dir.at("data.crc");
    write_bytes(target, stored_form(old));
    const std::vector<int32_t> got = values_from_child([&]() -> std::vector<int32_t> {
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return {};
      signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
      vellora_test::LogCapture log;
      Bytes buffer = payload;
      const int32_t result = file_save_data_crc(target.c_str(), buffer.data(), 1000);
      const auto lines = log.texts();
      const auto line = lines.size() == 1 ? parse_save_line(lines[0]) : std::nullopt;
      return {result, buffer == payload, static_cast<int32_t>(lines.size()), line ? line->res : -1};
    });
    ASSERT_EQ(got.size(), 4u) << "limit " << c.limit;
    EXPECT_EQ(got[0], c.result) << "limit " << c.limit;
    EXPECT_EQ(got[1], 1) << "buffer unchanged, limit " << c.limit;
    EXPECT_EQ(got[2], 1) << "one log line, limit " << c.limit;
    EXPECT_EQ(got[3], c.res) << "limit " << c.limit;
    const Bytes& expected = c.result == CRC_FILE_OK ? payload : old;
    Bytes loaded(expected.size());
    EXPECT_EQ(load(target, loaded), CRC_FILE_OK) << "limit " << c.limit;
    EXPECT_EQ(loaded, expected) << "limit " << c.limit;
    EXPECT_EQ(dir.names(), Names{"data.crc"}) << "limit " << c.limit;
  }
}

constexpr int32_t kRan = 0;
constexpr int32_t kCannotDrop = 1;
constexpr int32_t kStillPrivileged = 2;

TEST(CrcFileFaults, UnreadableFileAndUnwritableDirectoryAnswerMinus1) {
  TempDir dir;
  const std::string target = dir.at("data.crc");
  const Bytes old = stored_form(pattern(10, 6));
  write_bytes(target, old);
  ASSERT_EQ(chmod(target.c_str(), 0000), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);  // searchable, not writable
  const std::vector<int32_t> got = values_from_child([&]() -> std::vector<int32_t> {
    if (!vellora_test::drop_root()) return {kCannotDrop, errno};
    if (access(target.c_str(), R_OK) == 0 || access(dir.path().c_str(), W_OK) == 0) {
      return {kStillPrivileged, 0};
    }
    Bytes loaded(10, 0xEE);
    const int32_t load_result = load(target, loaded);
    Bytes saved = pattern(10);
    const int32_t save_result =
        file_save_data_crc(target.c_str(), saved.data(), static_cast<int32_t>(saved.size()));
    return {kRan, load_result, loaded == Bytes(10, 0xEE), save_result, saved == pattern(10)};
  });
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  ASSERT_FALSE(got.empty());
  if (got[0] == kCannotDrop) GTEST_SKIP() << "cannot drop to uid 65534: " << strerror(got[1]);
  if (got[0] == kStillPrivileged) GTEST_SKIP() << "this user reads and writes past file modes";
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[1], CRC_FILE_ERR_OPEN) << "load of an unreadable file";
  EXPECT_EQ(got[2], 1) << "load left the buffer unchanged";
  EXPECT_EQ(got[3], CRC_FILE_ERR_OPEN) << "save into a directory it cannot write";
  EXPECT_EQ(got[4], 1) << "save left the buffer unchanged";
  EXPECT_EQ(read_bytes(target), old);
  EXPECT_EQ(dir.names(), Names{"data.crc"});
}

}  // namespace
