// Whole-file replacement across processes: replacements killed once their
// hidden names exist, and what a later process removes of them; a clean-up
// next to a live replacement, and one that takes a new file's lock first;
// two processes replacing one path at once; the new file without a name, and
// under a hidden one where unnamed files are refused.
#include "base/file_replace.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/refused.h"

namespace {

namespace file_replace = vellora::file_replace;
using file_replace::Method;
using vellora_test::Bytes;
using vellora_test::kill_child;
using vellora_test::pattern;
using vellora_test::read_bytes;
using vellora_test::start_child;
using vellora_test::TempDir;
using vellora_test::wait_child;
using vellora_test::write_bytes;
using Names = std::vector<std::string>;

// Begins replacing path by method and writes bytes to the new file.
bool begin_with(const std::string& path, const Bytes& bytes, file_replace::NewFile& file,
                Method method) {
  if (!file_replace::begin(path.c_str(), file, method)) return false;
  if (vellora::file_io::write_full(file.fd, bytes.data(), bytes.size()) != bytes.size()) {
    file_replace::abandon(file);
    return false;
  }
  return true;
}

// A whole replacement of path by bytes; true once it is done.
bool replace_with(const std::string& path, const Bytes& bytes,
                  Method method = Method::unnamed_first) {
  file_replace::NewFile file;
  return begin_with(path, bytes, file, method) &&
         file_replace::finish(file) == file_replace::Finish::done;
}

void signal_ready(int fd) {
  if (write(fd, "r", 1) != 1) _exit(3);
}

bool wait_ready(int fd) {
  char byte = 0;
  return read(fd, &byte, 1) == 1;
}

// A child process that begins replacing target by method and writes its new
// file, then waits to be killed; returns once it has written (or failed to).
pid_t start_replacement(const std::string& target, Method method) {
  int ready[2];
  if (pipe(ready) != 0) abort();
  const pid_t pid = start_child([&] {
    file_replace::NewFile file;
    if (begin_with(target, pattern(3000, 3), file, method)) signal_ready(ready[1]);
  });
  close(ready[1]);
  EXPECT_TRUE(wait_ready(ready[0])) << "the replacement began";
  close(ready[0]);
  return pid;
}

// Leaves kKills hidden files in target's directory, as replacements under
// hidden names killed once those names exist leave them (every replacement
// takes one on file systems without unnamed files).
constexpr int kKills = 5;
void kill_replacements_of(const std::string& target) {
  for (int round = 0; round < kKills; ++round) kill_child(start_replacement(target, Method::named));
}

// What killed replacements leave goes with the first replacement of a later
// process into the directory, also of one that cleaned it before they were
// killed (its fork) and of one that has cleaned more directories since than
// it keeps in mind.
TEST(FileReplace, HiddenNamesThatKilledReplacementsLeftGoWithALaterProcesssFirstReplacement) {
  struct Case {
    const char* later;
    int other_directories;  // cleaned by the later process before it replaces the target
  };
  const Case cases[] = {{"a fresh process", 0}, {"one that cleaned 100 other directories first", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.later);
    TempDir dir;
    const std::string target = dir.at("data");
    // This process cleans the directory now, before the kills: the later
    // process is forked from it, and must not take that for its own.
    ASSERT_TRUE(replace_with(target, pattern(1000, 8)));
    const Bytes old = *read_bytes(target);
    kill_replacements_of(target);
    // What an earlier release left (its names were never removed), and names
    // that are not the machinery's own, which stay.
    write_bytes(dir.at(".crc-00001f2a-00000003.tmp"), pattern(5000));
    const Names kept = {".crc-00001F2A-00000003.tmp", ".crc-1f2a-3.tmp",
                        ".vellora-0123456789ABCDEF.tmp", ".vellora-0123456789abcde.tmp",
                        ".vellora-0123456789abcdef.tmp~", "notes.tmp"};
    for (const std::string& name : kept) write_bytes(dir.at(name), pattern(10));
    EXPECT_EQ(dir.names().size(), 1u + kKills + 1 + kept.size()) << "the kills left files behind";
    EXPECT_EQ(read_bytes(target), old) << "no killed replacement took the target's place";

    const Bytes next = pattern(10, 4);
    const std::vector<int32_t> later = vellora_test::values_from_child([&]() -> std::vector<int32_t> {
      std::vector<TempDir> others(static_cast<size_t>(c.other_directories));
      for (const TempDir& other : others) {
        if (!replace_with(other.at("data"), next)) return {0};
      }
      return {replace_with(target, next)};
    });
    EXPECT_EQ(later, std::vector<int32_t>{1});
    EXPECT_EQ(read_bytes(target), next);
    Names expected = kept;
    expected.push_back("data");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected) << "the later process's replacement removes them";
  }
}

TEST(FileReplace, TheCleanUpNeverTakesTheFileOfALiveReplacement) {
  TempDir dir;
  const std::string target = dir.at("data");
  const Bytes theirs = pattern(3000, 1);
  int ready[2], go[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  // Another process's replacement, paused between its writes and its
  // rename, with its hidden name in the directory.
  const pid_t pid = start_child([&] {
    file_replace::NewFile file;
    if (!begin_with(target, theirs, file, Method::named)) _exit(4);
    signal_ready(ready[1]);
    if (!wait_ready(go[0])) _exit(5);
    const bool finished = file_replace::finish(file) == file_replace::Finish::done;
    signal_ready(done[1]);
    _exit(finished ? 0 : 6);
  });
  ASSERT_TRUE(wait_ready(ready[0]));
  ASSERT_EQ(dir.names().size(), 1u) << "their hidden file";
  // Replacements of ours in the same directory, each cleaning up after itself.
  for (const char* name : {"data", "other", "data"}) {
    EXPECT_TRUE(replace_with(dir.at(name), pattern(100, 2))) << name;
  }
  EXPECT_EQ(dir.names().size(), 3u) << "ours, and their hidden file still there";
  signal_ready(go[1]);
  EXPECT_TRUE(wait_ready(done[0]));
  EXPECT_EQ(WEXITSTATUS(wait_child(pid)), 0) << "their replacement finished";
  EXPECT_EQ(read_bytes(target), theirs);
  EXPECT_EQ(dir.names(), (Names{"data", "other"}));
  for (int fd : {ready[0], ready[1], go[0], go[1], done[0], done[1]}) close(fd);
}

TEST(FileReplace, TwoProcessesReplacingOnePathBothSucceedEveryTime) {
  TempDir dir;
  const std::string target = dir.at("data");
  const Bytes a = pattern(3000, 1);
  const Bytes b = pattern(3000, 2);
  ASSERT_TRUE(replace_with(target, a));
  // One without a name first, as where the file system can; the other under
  // hidden names, whose locks the first one's clean-ups must respect. Each
  // replacement runs in a process of its own, so that each one's clean-up
  // reads the directory. Both are forked before this process starts a
  // thread, and start together when `go` closes.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const auto start_replacer = [&](Method method, const Bytes& bytes) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    close(go[1]);
    char byte;
    if (read(go[0], &byte, 1) != 0) _exit(11);
    for (int i = 0; i < 200; ++i) {
      const pid_t one = fork();
      if (one == 0) _exit(replace_with(target, bytes, method) ? 0 : 10);
      if (one < 0 || wait_child(one) != 0) _exit(10);
    }
    _exit(0);
  };
  const pid_t unnamed_first = start_replacer(Method::unnamed_first, a);
  const pid_t named = start_replacer(Method::named, b);
  close(go[0]);
  std::atomic<bool> replacing{true};
  std::atomic<int> bad_reads{0};
  std::thread reader([&] {
    while (replacing) {
      const auto bytes = read_bytes(target);
      if (bytes != a && bytes != b) ++bad_reads;
    }
  });
  close(go[1]);
  EXPECT_EQ(wait_child(unnamed_first), 0) << "unnamed first: every replacement was done";
  EXPECT_EQ(wait_child(named), 0) << "under hidden names: every replacement was done";
  replacing = false;
  reader.join();
  EXPECT_EQ(bad_reads, 0) << "a read saw neither file whole";
  EXPECT_EQ(dir.names(), Names{"data"});
}

// A replacement made from what was read of a file takes its place only while
// the file is still the one read: whatever changed it meanwhile wins, and the
// new file goes without a trace.
TEST(FileReplace, TakesThePlaceOnlyOfTheFileAsItWasSeen) {
  struct Case {
    const char* meanwhile;
    void (*change)(const std::string& path, const std::string& dir);
    bool replaced;
  };
  const Case cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}, true},
      {"a line appended",
       [](const std::string& path, const std::string&) {
         write_bytes(path, Bytes{'o', 'l', 'd', '\n', 'm', 'o', 'r', 'e', '\n'});
       },
       false},
      {"the same size rewritten, a second later",
       [](const std::string& path, const std::string&) {
         write_bytes(path, Bytes{'O', 'L', 'D', '\n'});
         const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 1, 0}};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
       },
       false},
      {"its mode changed (ctime)",
       [](const std::string& path, const std::string&) { ASSERT_EQ(chmod(path.c_str(), 0600), 0); },
       false},
      {"another file renamed over it",
       [](const std::string& path, const std::string& dir) {
         write_bytes(dir + "/other", Bytes{'o', 'l', 'd', '\n'});
         ASSERT_EQ(rename((dir + "/other").c_str(), path.c_str()), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    TempDir dir;
    const std::string target = dir.write("book.txt", Bytes{'o', 'l', 'd', '\n'});
    struct stat seen {};
    ASSERT_EQ(stat(target.c_str(), &seen), 0);
    file_replace::NewFile file;
    ASSERT_TRUE(begin_with(target, Bytes{'n', 'e', 'w', '\n'}, file, Method::unnamed_first));
    c.change(target, dir.path());
    const Bytes before = *read_bytes(target);
    const auto finished = file_replace::finish(file, &seen);
    if (c.replaced) {
      EXPECT_EQ(finished, file_replace::Finish::done);
      EXPECT_EQ(read_bytes(target), (Bytes{'n', 'e', 'w', '\n'}));
    } else {
      EXPECT_EQ(finished, file_replace::Finish::changed);
      EXPECT_EQ(read_bytes(target), before) << "what changed it stays";
    }
    EXPECT_EQ(dir.names(), Names{"book.txt"});
  }
}

// Where the file system has unnamed files, the new file has no name until
// it takes the target's: a replacement killed while it writes leaves
// nothing, not even for a later clean-up.
TEST(FileReplace, WhereUnnamedFilesCanBeMadeTheNewFileHasNoNameUntilItIsPlaced) {
  std::vector<std::string> roots = {std::filesystem::temp_directory_path().string()};
  if (const auto tmpfs = vellora_test::tmpfs_directory()) roots.push_back(*tmpfs);
  for (const std::string& root : roots) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(root + (existing ? ", over a file" : ", a new file"));
      TempDir dir(root);
      const int probe = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (probe < 0) {
        std::cout << "[ SKIPPED  ] " << root << " has no unnamed files: " << strerror(errno) << "\n";
        continue;
      }
      close(probe);
      const std::string target = dir.at("data");
      if (existing) write_bytes(target, pattern(100));
      const Names before = dir.names();
      const pid_t pid = start_replacement(target, Method::unnamed_first);
      EXPECT_EQ(dir.names(), before) << "while it is written";
      kill_child(pid);
      EXPECT_EQ(dir.names(), before) << "once it is killed";
    }
  }
}

// Where the new file cannot be made without a name (a file system without
// unnamed files, as a seccomp filter makes it here; and on Android, which
// always asks for a hidden name), the replacement takes a hidden name: it is
// done as anywhere else, and when its writes fail, the caller's abandon
// leaves nothing behind.
TEST(FileReplace, UnderAHiddenNameAReplacementIsDoneAndAFailedOneLeavesNothing) {
  struct How {
    const char* name;
    Method method;
    bool refuse_unnamed;
  };
  const How hows[] = {
      {"a hidden name asked for", Method::named, false},
      {"unnamed files refused (EOPNOTSUPP)", Method::unnamed_first, true},
  };
  struct Write {
    const char* name;
    rlim_t limit;  // bytes the new file may grow to
    bool done;
  };
  const Write writes[] = {
      {"written whole", RLIM_INFINITY, true},
      {"cut short by the file size limit", 1000, false},
      {"nothing written", 0, false},
  };
  constexpr int32_t kRan = 0, kCannotRefuse = 1;
  const Bytes old = pattern(100, 1);
  const Bytes next = pattern(3000, 2);
  for (const How& how : hows) {
    for (const Write& write : writes) {
      SCOPED_TRACE(std::string(how.name) + ", " + write.name);
      TempDir dir;
      const std::string target = dir.at("data");
      write_bytes(target, old);
      const std::vector<int32_t> got = vellora_test::values_from_child([&]() -> std::vector<int32_t> {
        if (how.refuse_unnamed) {
          if (!vellora_test::refuse_unnamed_files()) return {kCannotRefuse, errno};
          const int probe = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
          if (probe >= 0 || errno != EOPNOTSUPP) return {kCannotRefuse, probe >= 0 ? 0 : errno};
        }
        const rlimit limit{write.limit, write.limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return {kCannotRefuse, errno};
        signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
        const size_t descriptors = vellora_test::open_descriptors();
        file_replace::NewFile file;
        if (!file_replace::begin(target.c_str(), file, how.method)) return {kRan, 0, errno};
        const bool written =
            vellora::file_io::write_full(file.fd, next.data(), next.size()) == next.size();
        const bool done = written && file_replace::finish(file) == file_replace::Finish::done;
        if (!written) file_replace::abandon(file);
        return {kRan, 1, done, vellora_test::open_descriptors() == descriptors};
      });
      ASSERT_FALSE(got.empty());
      if (got[0] == kCannotRefuse) {
        std::cout << "[ SKIPPED  ] " << how.name << ": cannot refuse unnamed files here: "
                  << strerror(got[1]) << "\n";
        continue;
      }
      EXPECT_EQ(got, (std::vector<int32_t>{kRan, 1, write.done, 1}))
          << "ran, begun, done, no descriptor left open";
      EXPECT_EQ(read_bytes(target), write.done ? next : old);
      EXPECT_EQ(dir.names(), Names{"data"}) << "nothing left behind";
    }
  }
}

// flock as the C library has it, except where a test has asked for the next
// new hidden files' locks to meet a clean-up: for each of those, a clean-up
// opens the file and takes its lock just before the replacement tries to,
// so that the replacement's flock meets it (the kernel answers EWOULDBLOCK),
// and then removes the name, as remove_if_abandoned does. The test binary's
// own definition takes the place of the C library's for the library's
// objects linked into it; the shipped library is not touched.
std::atomic<int> g_locks_to_lose{0};

bool new_hidden_file(int fd, char (&path)[PATH_MAX]) {
  char link[40];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  const char* name = strrchr(path, '/');
  return name != nullptr && strncmp(name + 1, ".vellora-", 9) == 0 && strstr(name, " (deleted)") == nullptr;
}

}  // namespace

extern "C" int flock(int fd, int operation) noexcept {
  char path[PATH_MAX];
  if (g_locks_to_lose.load() > 0 && new_hidden_file(fd, path)) {
    g_locks_to_lose.fetch_sub(1);
    const int theirs = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool held = theirs >= 0 && syscall(SYS_flock, theirs, LOCK_EX | LOCK_NB) == 0;
    const int ours = static_cast<int>(syscall(SYS_flock, fd, operation));
    const int error = errno;
    if (held) unlink(path);
    if (theirs >= 0) close(theirs);
    errno = error;
    return ours;
  }
  return static_cast<int>(syscall(SYS_flock, fd, operation));
}

namespace {

// A clean-up of another process may open a hidden file just made and take
// its lock before its maker does: the file is then the clean-up's to remove,
// and the replacement goes on under another name.
TEST(FileReplace, ANewHiddenFileWhoseLockACleanUpTookFirstIsLeftToItAndAnotherNameTaken) {
  for (int lost : {1, 3}) {
    SCOPED_TRACE(std::to_string(lost) + " lost");
    TempDir dir;
    const std::string target = dir.at("data");
    write_bytes(target, pattern(100, 1));
    const size_t descriptors = vellora_test::open_descriptors();
    g_locks_to_lose = lost;
    EXPECT_TRUE(replace_with(target, pattern(3000, 2), Method::named));
    EXPECT_EQ(g_locks_to_lose.exchange(0), 0) << "every lock was lost as asked";
    EXPECT_EQ(read_bytes(target), pattern(3000, 2));
    EXPECT_EQ(dir.names(), Names{"data"});
    EXPECT_EQ(vellora_test::open_descriptors(), descriptors);
  }
}

}  // namespace

// Over an existing file, the new file is its owner's alone while it is
// written, under either method, and has the old file's mode (its special
// bits too, given after the last write) once it takes its place; a caller's
// descriptor of the old file serves for its attributes and stays open.
TEST(FileReplace, TheNewFileIsItsOwnersAloneUntilItIsWholeThenHasTheOldMode) {
  for (const Method method : {Method::unnamed_first, Method::named}) {
    for (const mode_t mode : {0644u, 0640u, 04755u, 0600u}) {
      SCOPED_TRACE(std::string(method == Method::named ? "named" : "unnamed first") + ", mode " +
                   std::to_string(mode));
      TempDir dir;
      const std::string target = dir.write("data", pattern(100, 1));
      ASSERT_EQ(chmod(target.c_str(), mode), 0);
      const int old_fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(old_fd, 0);
      file_replace::NewFile file;
      ASSERT_TRUE(file_replace::begin(target.c_str(), file, method, old_fd));
      EXPECT_TRUE(file.owner_kept);
      EXPECT_TRUE(file.special_bits_kept);
      const Bytes bytes = pattern(5000, 2);
      ASSERT_EQ(vellora::file_io::write_full(file.fd, bytes.data(), bytes.size()), bytes.size());
      struct stat writing {};
      ASSERT_EQ(fstat(file.fd, &writing), 0);
      EXPECT_EQ(writing.st_mode & 07777, 0600u) << "while it is written";
      file.keep_special_bits = true;
      ASSERT_EQ(file_replace::finish(file), file_replace::Finish::done);
      struct stat placed {};
      ASSERT_EQ(stat(target.c_str(), &placed), 0);
      EXPECT_EQ(placed.st_mode & 07777, mode);
      EXPECT_EQ(read_bytes(target), bytes);
      EXPECT_EQ(fcntl(old_fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor stays open";
      close(old_fd);
      EXPECT_EQ(dir.names(), Names{"data"});
    }
  }
}
