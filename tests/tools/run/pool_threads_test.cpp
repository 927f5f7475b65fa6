// The jobs of a run: never more at once than asked for, started only as
// work needs them, and where no thread can start, the caller does it all.
#include "tools/run/pool.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/refused.h"
#include "tools/run/say.h"

namespace {

using vellora::tool::Command;
using vellora::tool::Input;
using vellora::tool::Job;
using vellora::tool::Pool;
using vellora::tool::pool_finish;
using vellora::tool::pool_take;
using vellora::tool::record_open;
using vellora::tool::records_start;
using vellora::tool::Task;
using vellora::tool::TaskContext;
using vellora::tool::TaskKind;

constexpr Command kCommand = {"test", "", {"FILE", vellora::tool::Value::file, 0, -1}, "", "",
                              {}, {}, nullptr};

// What the jobs did: how many at once at most, on which threads, and the
// order their words came out in.
struct Seen {
  std::mutex mutex;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::set<pthread_t> threads;
};

Job job_that(Seen& seen) {
  Job job;
  job.read = [&seen](Input& input) {
    const int now = ++seen.running;
    int most = seen.most;
    while (now > most && !seen.most.compare_exchange_weak(most, now)) {}
    {
      const std::lock_guard<std::mutex> lock(seen.mutex);
      seen.threads.insert(pthread_self());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    vellora::tool::write_text(input.path.data(), input.path.size());
    --seen.running;
    return true;
  };
  return job;
}

// Runs tasks of the names through a pool of jobs, the caller walking as
// the run does: the text their jobs write comes out in the file.
std::string run_tasks(Pool& pool, int count, int text_fd) {
  records_start(4 * pool.jobs, 1 << 20, text_fd);
  std::string expected;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::to_string(i) + ";";
    expected += name;
    Task task{TaskKind::input, {name, false, open("/dev/null", O_RDONLY | O_CLOEXEC), 0, nullptr, {}},
              {}, {}, {}};
    pool_take(pool, std::move(task), record_open());
  }
  pool_finish(pool);
  return expected;
}

std::string text_of(const std::string& path) {
  const auto bytes = vellora_test::read_bytes(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(PoolThreads, NeverMoreTasksAtOnceThanTheJobsAndTheirWordsInOrder) {
  vellora_test::TempDir dir;
  const int fd = open(dir.at("text").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  Seen seen;
  const Job job = job_that(seen);
  TaskContext context{kCommand, job, false};
  Pool pool{context, 3};
  const std::string expected = run_tasks(pool, 60, fd);
  close(fd);
  EXPECT_EQ(text_of(dir.at("text")), expected);
  EXPECT_LE(seen.most, 3);
  EXPECT_GE(seen.most, 2) << "the tasks went side by side";
  EXPECT_FALSE(context.failed);
}

TEST(PoolThreads, ATaskAloneIsDoneByTheCallerWithoutAThread) {
  vellora_test::TempDir dir;
  const int fd = open(dir.at("text").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  Seen seen;
  const Job job = job_that(seen);
  TaskContext context{kCommand, job, false};
  Pool pool{context, 8};
  run_tasks(pool, 1, fd);
  close(fd);
  EXPECT_EQ(seen.threads, std::set<pthread_t>{pthread_self()});
}

TEST(PoolThreads, WhereNoThreadCanStartTheCallerDoesEveryTaskAndSaysSo) {
  vellora_test::TempDir dir;
  const std::string said = dir.at("said");
  const int code = vellora_test::in_child([&] {
    const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(vellora_test::kChildCannotSetUp);
    if (!vellora_test::refuse_new_threads()) _exit(vellora_test::kChildCannotSetUp);
    const int fd = open(dir.at("text").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    Seen seen;
    const Job job = job_that(seen);
    TaskContext context{kCommand, job, false};
    Pool pool{context, 4};
    const std::string expected = run_tasks(pool, 20, fd);
    EXPECT_EQ(text_of(dir.at("text")), expected);
    EXPECT_EQ(seen.threads, std::set<pthread_t>{pthread_self()});
  });
  if (code == vellora_test::kChildCannotSetUp) {
    GTEST_SKIP() << "no seccomp filter here (qemu's user mode refuses them)";
  }
  EXPECT_EQ(code, 0);
  EXPECT_NE(text_of(said).find("note: 1 job at a time, not more: cannot start another thread"),
            std::string::npos)
      << text_of(said);
}

}  // namespace
