// Faults made for real: a file size limit that stops the writes part way and
// a file system that fills up (each in a child process), a user without the
// rights to read or write files, a file cut short between two loads, saves
// killed part way, and paths that are not regular files. (How replacements
// by several processes, and killed ones, get along is file_replace's own,
// tested in tests/base/.)

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "detect/txt_detect.h"
#include "storage/crc_file.h"
#include "tests/storage/crc_file_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::load;
using vellora_test::open_descriptors;
using vellora_test::parse_save_line;
using vellora_test::pattern;
using vellora_test::read_bytes;
using vellora_test::save;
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
      const size_t descriptors = open_descriptors();
      const int32_t result = file_save_data_crc(target.c_str(), buffer.data(), 1000);
      const auto lines = log.texts();
      const auto line = lines.size() == 1 ? parse_save_line(lines[0]) : std::nullopt;
      return {result, buffer == payload, static_cast<int32_t>(lines.size()), line ? line->res : -1,
              open_descriptors() == descriptors};
    });
    ASSERT_EQ(got.size(), 5u) << "limit " << c.limit;
    EXPECT_EQ(got[0], c.result) << "limit " << c.limit;
    EXPECT_EQ(got[1], 1) << "buffer unchanged, limit " << c.limit;
    EXPECT_EQ(got[2], 1) << "one log line, limit " << c.limit;
    EXPECT_EQ(got[3], c.res) << "limit " << c.limit;
    EXPECT_EQ(got[4], 1) << "no descriptor left open, limit " << c.limit;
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
constexpr int32_t kCannotReach = 3;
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
    const size_t descriptors = open_descriptors();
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
    out.push_back(open_descriptors() == descriptors);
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
      1,                              // nothing left behind
      1,                              // no descriptor left open
  };
  EXPECT_EQ(got, expected);
}

TEST(CrcFileFaults, UnreadableFileUnwritableFileAndUnwritableDirectoryAnswerMinus1) {
  TempDir dir;
  const std::string target = dir.at("data.crc");
  const Bytes old = stored_form(pattern(10, 6));
  write_bytes(target, old);
  // A file the user may not write, in a directory the user may write: a save
  // must not replace it, as opening it for writing would not be allowed.
  const std::string open_dir = dir.at("open");
  const std::string read_only = open_dir + "/read-only.crc";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);  // whatever the umask
  write_bytes(read_only, old, 0444);
  ASSERT_EQ(chmod(target.c_str(), 0000), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);  // searchable, not writable
  const std::vector<int32_t> got = values_from_child([&]() -> std::vector<int32_t> {
    if (!vellora_test::drop_root()) return {kCannotDrop, errno};
    if (!vellora_test::reaches(dir.path())) return {kCannotReach, 0};
    if (access(target.c_str(), R_OK) == 0 || access(dir.path().c_str(), W_OK) == 0 ||
        access(read_only.c_str(), W_OK) == 0) {
      return {kStillPrivileged, 0};
    }
    Bytes loaded(10, 0xEE);
    const int32_t load_result = load(target, loaded);
    Bytes saved = pattern(10);
    const int32_t save_result =
        file_save_data_crc(target.c_str(), saved.data(), static_cast<int32_t>(saved.size()));
    const int32_t read_only_result =
        file_save_data_crc(read_only.c_str(), saved.data(), static_cast<int32_t>(saved.size()));
    return {kRan, load_result, loaded == Bytes(10, 0xEE), save_result, saved == pattern(10),
            read_only_result};
  });
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  ASSERT_FALSE(got.empty());
  if (got[0] == kCannotDrop) GTEST_SKIP() << "cannot drop to uid 65534: " << strerror(got[1]);
  if (got[0] == kStillPrivileged) GTEST_SKIP() << "this user reads and writes past file modes";
  if (got[0] == kCannotReach) GTEST_SKIP() << vellora_test::unreachable_reason(dir.path());
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[1], CRC_FILE_ERR_OPEN) << "load of an unreadable file";
  EXPECT_EQ(got[2], 1) << "load left the buffer unchanged";
  EXPECT_EQ(got[3], CRC_FILE_ERR_OPEN) << "save into a directory it cannot write";
  EXPECT_EQ(got[4], 1) << "save left the buffer unchanged";
  EXPECT_EQ(got[5], CRC_FILE_ERR_OPEN) << "save over a file it may not write";
  EXPECT_EQ(read_bytes(target), old);
  EXPECT_EQ(read_bytes(read_only), old);
  EXPECT_EQ(dir.names(), (Names{"data.crc", "open"}));
  EXPECT_EQ(TempDir::names_in(open_dir), Names{"read-only.crc"});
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

TEST(CrcFileFaults, SavesKilledPartWayLeaveNothingThatTheNextSaveLeaves) {
  vellora_test::QuietLog quiet;
  TempDir dir;
  const std::string target = dir.at("data.crc");
  const Bytes old = pattern(1000, 8);
  const Bytes big = pattern(8 << 20, 3);  // long enough to be caught part way
  write_bytes(target, stored_form(old));

  // Killed at moments spread over its writes and syncs, and once by its
  // file size limit (SIGXFSZ).
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = vellora_test::start_child([&] {
      for (;;) file_save_data_crc(target.c_str(), big.data(), static_cast<int32_t>(big.size()));
    });
    usleep(static_cast<useconds_t>(1000 + random() % 30000));
    vellora_test::kill_child(pid);
  }
  const int limited = vellora_test::in_child([&] {
    const rlimit limit{4 << 20, 4 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    file_save_data_crc(target.c_str(), big.data(), static_cast<int32_t>(big.size()));
  });
  EXPECT_EQ(limited, 128 + SIGXFSZ) << "the size limit kills the save";

  Bytes loaded(old.size());
  const int32_t old_loads = load(target, loaded);
  Bytes loaded_big(big.size());
  const int32_t big_loads = load(target, loaded_big);
  EXPECT_TRUE((old_loads == CRC_FILE_OK && loaded == old) ||
              (big_loads == CRC_FILE_OK && loaded_big == big))
      << "the target is the old file or a new one, whole";

  const std::vector<int32_t> later = values_from_child([&]() -> std::vector<int32_t> {
    Bytes payload = pattern(10, 4);
    return {save(target, payload)};
  });
  EXPECT_EQ(later, std::vector<int32_t>{CRC_FILE_OK});
  EXPECT_EQ(dir.names(), Names{"data.crc"}) << "the next save of a later process leaves one file";
}

TEST(CrcFileFaults, SaveKeepsTheOwnerOfTheFileItReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  vellora_test::QuietLog quiet;
  TempDir dir;
  const std::string target = dir.at("data.crc");
  write_bytes(target, stored_form(pattern(4)), 0640);
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  Bytes payload = pattern(9);
  ASSERT_EQ(save(target, payload), CRC_FILE_OK);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777u, 0640u);
  EXPECT_EQ(read_bytes(target), stored_form(payload));
}

// What is not a regular file is never read or replaced, and answers at once:
// a FIFO without a writer used to block every call on it for good.
TEST(CrcFileFaults, WhatIsNotARegularFileAnswersAtOnceAndIsLeftAsItIs) {
  TempDir dir;
  struct Case {
    const char* name;
    mode_t type;
    std::function<bool(const std::string&)> make;
    int32_t load_result;
  };
  const auto make_socket = [](const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);  // the socket file stays
    return bound;
  };
  const Case cases[] = {
      {"FIFO", S_IFIFO, [](const std::string& p) { return mkfifo(p.c_str(), 0666) == 0; },
       CRC_FILE_ERR_OPEN},
      {"socket", S_IFSOCK, make_socket, CRC_FILE_ERR_OPEN},
      {"device node (as /dev/null)", S_IFCHR,
       [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       CRC_FILE_ERR_OPEN},
      {"directory", S_IFDIR, [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; },
       CRC_FILE_ERR_CRC_IO},  // opens, as it always did, but reads nothing
  };
  for (const Case& c : cases) {
    const std::string path = dir.at("node");
    if (!c.make(path)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": cannot make one here: " << strerror(errno)
                << "\n";
      continue;
    }
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    // In a child, so that a call that blocks fails the test instead of hanging it.
    const std::vector<int32_t> got = values_from_child([&]() -> std::vector<int32_t> {
      alarm(10);
      vellora_test::LogCapture log;
      Bytes buffer = pattern(10);
      const int32_t type = txt_detect_encode_type(path.c_str());
      const int32_t loaded = load(path, buffer);
      const int32_t saved = save(path, buffer);
      return {type, loaded, saved, static_cast<int32_t>(log.lines().size())};
    });
    EXPECT_EQ(got, (std::vector<int32_t>{TXT_ENCODE_GBK, c.load_result, CRC_FILE_ERR_OPEN, 0}))
        << c.name << ": detection, load, save, log lines";
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << c.name;
    EXPECT_EQ(after.st_mode & S_IFMT, c.type) << c.name << " is still one";
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name << " is the same one";
    EXPECT_EQ(after.st_rdev, before.st_rdev) << c.name;
    EXPECT_EQ(dir.names(), Names{"node"}) << c.name;
    std::filesystem::remove(path);
  }
}
