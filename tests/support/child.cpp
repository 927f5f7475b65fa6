/*
 * Runs a test's work in forked children and brings the outcome back as an exit code or, through a
 * pipe, as numbers. in_child and values_from_child wait for their child to end, whereas
 * start_child leaves a running one that the caller ends with kill_child or collects with
 * wait_child. drop_root belongs inside a child, as the change cannot be undone.
 */
#include "tests/support/child.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vellora_test {

int in_child(const std::function<void()>& body) {
  std::fflush(nullptr);  // or the child would write the parent's buffered output again
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);  // nothing of the parent unwinds here
  }
  const int status = wait_child(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<int32_t> values_from_child(const std::function<std::vector<int32_t>()>& body) {
  int fds[2];
  if (pipe(fds) != 0) abort();
  const int status = in_child([&] {
    close(fds[0]);
    const std::vector<int32_t> values = body();
    const auto size = static_cast<ssize_t>(values.size() * sizeof(int32_t));
    // The parent reads after the child has ended, so the values must fit in the pipe's buffer.
    if (write(fds[1], values.data(), values.size() * sizeof(int32_t)) != size) _exit(2);
  });
  // With its own write end open the parent's read would never see end of file.
  close(fds[1]);
  std::vector<int32_t> values;
  int32_t value;
  while (read(fds[0], &value, sizeof value) == sizeof value) values.push_back(value);
  close(fds[0]);
  EXPECT_EQ(status, 0) << "child status";
  return values;
}

pid_t start_child(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // pause returns after a handled signal, hence the loop.
    for (;;) pause();
  }
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

void kill_child(pid_t pid) {
  kill(pid, SIGKILL);
  wait_child(pid);
}

bool drop_root() {
  if (geteuid() != 0) return true;
  // Groups and gid go first: after setuid the process may no longer change them.
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

bool reaches(const std::string& dir) { return access(dir.c_str(), X_OK) == 0; }

std::string unreachable_reason(const std::string& dir) {
  return "uid 65534 cannot reach " + dir +
         ": a folder above it is closed to that user (set TMPDIR to one it may enter)";
}

}  // namespace vellora_test
