#include "base/file_io.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/files.h"

namespace {

using vellora::file_io::open_for_reading;
using vellora::file_io::read_full;
using vellora::file_io::write_full;
using vellora_test::Bytes;
using vellora_test::pattern;
using vellora_test::TempDir;

// Set in the reader's handler, watched by the writer: a lock-free atomic, as
// a handler may touch and another thread may read.
std::atomic<int> g_interruptions{0};
void interrupted(int) { ++g_interruptions; }

// Waits until thread tid of this process sleeps in a read of a pipe: wchan
// names the kernel function a sleeping thread waits in ("pipe_read",
// "anon_pipe_read"), and is 0 while it runs. False once the thread is done
// reading, or after ten seconds.
bool wait_until_reading(pid_t tid, const std::atomic<bool>& done) {
  const std::string wchan = "/proc/self/task/" + std::to_string(tid) + "/wchan";
  for (int tries = 0; tries < 100000 && !done; ++tries) {
    std::ifstream in(wchan);
    std::string where;
    in >> where;
    if (where.find("pipe") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// A pipe hands over what has been written so far, and a signal whose handler
// does not restart calls makes a waiting read fail with EINTR: either way the
// read goes on where it stopped, until the count or the end, as one fread would.
// The writer sends each piece, and the signal, only once the read waits.
TEST(FileIo, ReadFullTakesUpShortAndInterruptedReads) {
  struct sigaction action = {};
  action.sa_handler = interrupted;  // no SA_RESTART
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  const Bytes bytes = pattern(2048);
  struct Case {
    const char* what;
    size_t sent;  // then the writer closes
    bool interrupt;
    size_t asked;
  };
  const Case cases[] = {
      {"in pieces", 2048, false, 2048},
      {"after an interruption", 2048, true, 2048},
      {"fewer bytes, then the end", 1000, true, 2048},
  };
  for (const Case& c : cases) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pthread_t reader = pthread_self();
    const pid_t reader_tid = gettid();
    g_interruptions = 0;
    std::atomic<bool> done{false};
    bool waited = true;
    std::thread writer([&] {
      for (size_t at = 0; at < c.sent; at += 300) {
        waited = waited && wait_until_reading(reader_tid, done);
        if (c.interrupt && at == 0) {
          pthread_kill(reader, SIGUSR1);
          while (g_interruptions == 0) std::this_thread::yield();
          waited = waited && wait_until_reading(reader_tid, done);  // reading again
        }
        const size_t n = std::min<size_t>(300, c.sent - at);
        if (write_full(ends[1], bytes.data() + at, n) != n) break;
      }
      close(ends[1]);
    });
    Bytes got(c.asked);
    EXPECT_EQ(read_full(ends[0], got.data(), got.size()), c.sent) << c.what;
    done = true;
    writer.join();
    close(ends[0]);
    EXPECT_TRUE(waited) << c.what << ": the read was not seen waiting on the pipe before each piece";
    EXPECT_EQ(g_interruptions.load(), c.interrupt ? 1 : 0) << c.what;
    got.resize(c.sent);
    EXPECT_EQ(got, Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(c.sent))) << c.what;
  }
  sigaction(SIGUSR1, &previous, nullptr);
}

// Reading at an offset is what detection does: a pipe whose writer sends
// nothing would hold a plain read for good, and refuses this one at once.
TEST(FileIo, ReadFullAtAnOffsetTakesFilesAndRefusesPipesAtOnce) {
  TempDir dir;
  const Bytes bytes = pattern(10);
  const std::string file = dir.write("file", bytes);
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Bytes got(20);
  EXPECT_EQ(read_full(fd, got.data(), got.size(), 0), 10u);
  EXPECT_EQ(read_full(fd, got.data(), 4, 6), 4u) << "from the offset, wherever the file is";
  close(fd);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), Bytes(bytes.begin() + 6, bytes.end()));

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);  // the write end stays open and silent
  errno = 0;
  EXPECT_EQ(read_full(ends[0], got.data(), got.size(), 0), 0u);
  EXPECT_EQ(errno, ESPIPE);
  close(ends[0]);
  close(ends[1]);
}

TEST(FileIo, OpenForReadingTakesRegularFilesAndDirectoriesOnly) {
  TempDir dir;
  const std::string file = dir.write("file", pattern(3));
  ASSERT_EQ(mkfifo(dir.at("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool opens;
    int error;
  };
  const Case cases[] = {
      {file, true, 0},
      {dir.path(), true, 0},
      {dir.at("fifo"), false, EINVAL},  // no writer: a blocking open would wait for good
      {"/dev/null", false, EINVAL},
      {dir.at("missing"), false, ENOENT},
  };
  for (const Case& c : cases) {
    errno = 0;
    const int fd = open_for_reading(c.path.c_str());
    const int error = fd >= 0 ? 0 : errno;
    EXPECT_EQ(fd >= 0, c.opens) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    if (fd >= 0) close(fd);
  }
}

}  // namespace
