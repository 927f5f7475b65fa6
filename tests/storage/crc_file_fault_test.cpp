// Faults made for real: a file size limit that stops the writes part way and
// a file system that fills up (each in a child process), a user without the
// rights to read or create files, and a file cut short between two loads.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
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
using vellora_test::load;
using vellora_test::parse_save_line;
using vellora_test::pattern;
using vellora_test::read_bytes;
using vellora_test::stored_form;
using vellora_test::TempDir;
using vellora_test::values_from_child;
using vellora_test::write_bytes;
using Names = std::vector<std::string>;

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
constexpr int32_t kCannotMount = 3;

// Fills the file system under path until it takes no more; true when it is full.
bool fill_up(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const Bytes chunk(4096, 0x55);
  ssize_t n;
  while ((n = write(fd, chunk.data(), chunk.size())) > 0) {
  }
  const bool full = n < 0 && errno == ENOSPC;
  close(fd);
  return full;
}

// A 16 KiB tmpfs at path in this process's own mount namespace: nobody else
// sees it, and it goes when the process does.
bool mount_small_tmpfs(const std::string& path) {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", path.c_str(), "tmpfs", 0, "size=16k") == 0;
}

TEST(CrcFileFaults, SaveOnAFullFileSystemKeepsTheOldFile) {
  TempDir dir;
  const std::string mount_point = dir.at("small");
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  const std::string target = mount_point + "/data.crc";
  const std::string filler = mount_point + "/filler";
  const Bytes old = pattern(1000, 9);
  const Bytes large = pattern(20000, 4);  // more than the file system holds
  const Bytes small = pattern(10, 5);
  const std::vector<int32_t> got = values_from_child([&]() -> std::vector<int32_t> {
    if (!mount_small_tmpfs(mount_point)) return {kCannotMount, errno};
    vellora_test::LogCapture log;
    std::vector<int32_t> out = {kRan};
    // Per save: its result, whether its buffer is unchanged, whether the
    // target then loads as kept, and the checksum bytes its line reports.
    const auto save_then_check = [&](const Bytes& payload, const Bytes& kept) {
      log.clear();
      Bytes buffer = payload;
      out.push_back(file_save_data_crc(target.c_str(), buffer.data(),
                                       static_cast<int32_t>(buffer.size())));
      out.push_back(buffer == payload);
      Bytes loaded(kept.size());
      out.push_back(load(target, loaded) == CRC_FILE_OK && loaded == kept);
      const auto lines = log.texts();
      const auto line = lines.size() == 1 ? parse_save_line(lines[0]) : std::nullopt;
      out.push_back(line ? line->res : -1);
    };
    save_then_check(old, old);
    save_then_check(large, old);  // runs out part way through the payload
    if (!fill_up(filler)) return {kCannotMount, ENOSPC};
    save_then_check(small, old);  // no room left even for the checksum
    unlink(filler.c_str());
    save_then_check(small, small);  // room again
    const Names names = TempDir::names_in(mount_point);
    out.push_back(names == Names{"data.crc"});  // no new file left behind
    return out;
  });
  ASSERT_FALSE(got.empty());
  if (got[0] == kCannotMount) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(got[1]);
  }
  const std::vector<int32_t> expected = {
      kRan,
      CRC_FILE_OK, 1, 1, 2,           // the old file
      CRC_FILE_ERR_DATA_IO, 1, 1, 2,  // full part way through: the old file whole
      CRC_FILE_ERR_CRC_IO, 1, 1, 0,   // full from the start: the old file whole
      CRC_FILE_OK, 1, 1, 2,           // room again
      1,
  };
  EXPECT_EQ(got, expected);
}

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

TEST(CrcFileFaults, AFileCutShortBetweenTwoLoadsAnswersMinus3Or2TheSecondTime) {
  TempDir dir;
  const std::string target = dir.at("data.crc");
  const Bytes payload = pattern(100, 3);
  const Bytes file = stored_form(payload);
  struct Case {
    off_t size;  // what the file is cut to after the first load
    int32_t result;
    size_t arrived;  // payload bytes the second load read, left scrambled
  };
  const Case cases[] = {
      {42, CRC_FILE_ERR_DATA_IO, 40},
      {2, CRC_FILE_ERR_DATA_IO, 0},
      {1, CRC_FILE_ERR_CRC_IO, 0},
      {0, CRC_FILE_ERR_CRC_IO, 0},
  };
  for (const Case& c : cases) {
    write_bytes(target, file);
    Bytes buffer(100, 0xEE);
    ASSERT_EQ(load(target, buffer), CRC_FILE_OK);
    ASSERT_EQ(buffer, payload);
    ASSERT_EQ(truncate(target.c_str(), c.size), 0);
    EXPECT_EQ(load(target, buffer), c.result) << "cut to " << c.size;
    // What arrived replaces the first bytes; the rest is what the first load left.
    Bytes expected = payload;
    std::copy_n(file.begin() + 2, c.arrived, expected.begin());
    EXPECT_EQ(buffer, expected) << "cut to " << c.size;
  }
}

}  // namespace
