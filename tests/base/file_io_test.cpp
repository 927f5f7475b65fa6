#include "base/file_io.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "tests/support/files.h"

namespace {

using vellora::file_io::open_for_reading;
using vellora::file_io::read_full;
using vellora::file_io::write_full;
using vellora_test::Bytes;
using vellora_test::pattern;
using vellora_test::TempDir;

void interrupted(int) {}

// A pipe hands over what has been written so far, and a signal whose handler
// does not restart calls makes a waiting read fail with EINTR: either way the
// read goes on where it stopped, until the count or the end, as one fread would.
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
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the read is waiting by now
      if (c.interrupt) pthread_kill(reader, SIGUSR1);
      for (size_t at = 0; at < c.sent; at += 300) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // each read gets a piece
        const size_t n = std::min<size_t>(300, c.sent - at);
        if (write_full(ends[1], bytes.data() + at, n) != n) break;
      }
      close(ends[1]);
    });
    Bytes got(c.asked);
    EXPECT_EQ(read_full(ends[0], got.data(), got.size()), c.sent) << c.what;
    writer.join();
    close(ends[0]);
    got.resize(c.sent);
    EXPECT_EQ(got, Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(c.sent))) << c.what;
  }
  sigaction(SIGUSR1, &previous, nullptr);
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
