// The jobs of a run: threads that take tasks in turn, started as work needs
// them, never more than the jobs asked for, and do them: each task opens
// its inputs (input.h) and hands each to the job, its words going into the
// task's record, which the records put out in order (records.h). Where no
// thread can be started, fewer jobs do the work (with a note), down to the
// calling thread alone. Each thread has a table of descriptors of its own,
// as a process would, so that the opens and closes of many jobs do not
// wait on one lock: a task opens what it reads itself.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "tools/cli/command.h"
#include "tools/run/records.h"
#include "tools/run/run.h"
#include "tools/run/walk.h"

namespace vellora::tool {

// What every task of a run shares.
struct TaskContext {
  const Command& command;
  const Job& job;
  bool follow;                      // -L: a symbolic link in a directory is followed
  ProgressLine* progress = nullptr;  // the run's line, or null
  std::atomic<bool> failed{false};  // an input failed
};

struct Pool {
  TaskContext& context;
  size_t jobs;  // at most this many tasks at once
  std::mutex mutex{};
  std::condition_variable ready{};
  std::deque<std::pair<Task, Record*>> tasks{};
  size_t idle = 0;              // threads waiting for a task
  bool closing = false;         // no more tasks will come
  bool alone = false;           // no thread could be started: the caller does every task
  std::vector<pthread_t> threads{};
};

// Takes the task: done at once on the calling thread with one job (or
// where no thread could be started), else queued for the threads.
void pool_take(Pool& pool, Task&& task, Record* record);

// Does the task on the calling thread, after it: for an input read as a
// stream (NamedStream: standard input, a FIFO named), which two jobs must
// not read at once. The tasks queued before it are left to threads that will take
// them.
void pool_do_here(Pool& pool, Task&& task, Record* record);

// No more tasks: the calling thread helps with what is queued, as one of
// the jobs, and returns once every task is done.
void pool_finish(Pool& pool);

}  // namespace vellora::tool
