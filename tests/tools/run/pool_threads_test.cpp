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
using vellora::tool::NamedFile;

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
  job.read = [&seen](Input& input, const vellora::tool::Say& say) {
    const int now = ++seen.running;
    int most = seen.most;
    while (now > most && !seen.most.compare_exchange_weak(most, now)) {}
    {
      const std::lock_guard<std::mutex> lock(seen.mutex);
      seen.threads.insert(pthread_self());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string name = input.path.substr(input.path.rfind('/') + 1);
    vellora::tool::write_text(say, input.order, name.data(), name.size());
    --seen.running;
    return true;
  };
  return job;
}

std::string text_of(const std::string& path) {
  const auto bytes = vellora_test::read_bytes(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// What a run of count tasks through a pool of jobs did, its caller walking
// as the run does; the text their jobs wrote came out in text_path.
struct Ran {
  std::string expected;  // each task's name, in order
  std::string text;      // what came out
  int most;
  std::set<pthread_t> threads;
  bool failed;
};

Ran run_tasks(size_t jobs, int count, const std::string& text_path) {
  const int fd = open(text_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Seen seen;
  const Job job = job_that(seen);
  TaskContext context{kCommand, job, false};
  Pool pool{context, jobs};
  vellora::tool::Records* records = records_start(4 * jobs, 1 << 20, fd);
  Ran ran{};
  for (int i = 0; i < count; ++i) {
    const std::string name = std::to_string(i) + ";";
    ran.expected += name;
    const std::string path = text_path.substr(0, text_path.rfind('/') + 1) + name;
    close(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    Task task{NamedFile{path, static_cast<unsigned long long>(i)}};
    pool_take(pool, std::move(task), record_open(*records));
  }
  pool_finish(pool);
  vellora::tool::records_end(records);
  close(fd);
  ran.text = text_of(text_path);
  ran.most = seen.most;
  ran.threads = seen.threads;
  ran.failed = context.failed;
  return ran;
}

TEST(PoolThreads, NeverMoreTasksAtOnceThanTheJobsAndTheirWordsInOrder) {
  vellora_test::TempDir dir;
  const Ran ran = run_tasks(3, 60, dir.at("text"));
  EXPECT_EQ(ran.text, ran.expected);
  EXPECT_LE(ran.most, 3);
  EXPECT_GE(ran.most, 2) << "the tasks went side by side";
  EXPECT_FALSE(ran.failed);
}

TEST(PoolThreads, ATaskAloneIsDoneByTheCallerWithoutAThread) {
  vellora_test::TempDir dir;
  EXPECT_EQ(run_tasks(8, 1, dir.at("text")).threads, std::set<pthread_t>{pthread_self()});
}

TEST(PoolThreads, WhereNoThreadCanStartTheCallerDoesEveryTaskAndSaysSo) {
  vellora_test::TempDir dir;
  const std::string said = dir.at("said");
  const int code = vellora_test::in_child([&] {
    const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(vellora_test::kChildCannotSetUp);
    if (!vellora_test::refuse_new_threads()) _exit(vellora_test::kChildCannotSetUp);
    const Ran ran = run_tasks(4, 20, dir.at("text"));
    EXPECT_EQ(ran.text, ran.expected);
    EXPECT_EQ(ran.threads, std::set<pthread_t>{pthread_self()});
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
