#include "tools/run/pool.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <type_traits>

#include "tools/cli/escape.h"
#include "tools/run/progress.h"
#include "tools/run/say.h"

// ThreadSanitizer tracks descriptors as one table for the whole process:
// the same number in two threads' tables of their own looks to it like
// one descriptor closed in one thread while another uses it. Its builds
// keep the table shared, which the tasks work with alike.
#if defined(__SANITIZE_THREAD__)
#define VELLORA_ONE_DESCRIPTOR_TABLE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLORA_ONE_DESCRIPTOR_TABLE 1
#endif
#endif

namespace vellora::tool {
namespace {

void failed(TaskContext& context, const Say& say) {
  context.failed = true;
  if (context.job.stop_on_failure) records_stop(say.record);
}

// The job on what the open gave; false when the input failed.
bool do_opened(TaskContext& context, Opened opened, const Say& say) {
  if (auto* input = std::get_if<Input>(&opened)) {
    const bool read = context.job.read(*input, say);
    progress_done(context.progress,
                  S_ISREG(input->facts.st_mode) ? static_cast<uint64_t>(input->facts.st_size) : 0);
    close_input(*input);
    if (read) return true;
    failed(context, say);
    return false;
  }
  if (const auto* unreadable = std::get_if<Unreadable>(&opened)) {
    progress_done(context.progress, 0);
    if (context.job.unread) {
      context.job.unread(*unreadable, say);
    } else {
      say_unreadable(say, *unreadable, context.job);
    }
    failed(context, say);
    return false;
  }
  return true;  // passed over
}

// The files of one run, one after another, until the output stops. Their
// directory is opened here, at its path, and must be the one the walk
// listed: where it has been swapped for another, nothing of it is read.
void do_found_files(TaskContext& context, const FoundFiles& task, const Say& say) {
  const int dir_fd = open_directory(task.path, task.directory);
  if (dir_fd < 0 && errno != 0) {
    do_opened(context, Unreadable{task.path, false, errno, nullptr, true, task.order}, say);
    return;
  }
  if (dir_fd < 0) {
    error(say, "%s: changed while it was walked, not read", shown_path(task.path).c_str());
    failed(context, say);
    return;
  }
  const OpenRules rules{true, context.follow, false};
  for (size_t i = 0; i < task.names.size(); ++i) {
    if (record_dropped(say.record) || stopping()) break;
    const std::string& name = task.names[i];
    const Opened opened =
        open_input(dir_fd, path_in(task.path, name.c_str()), name.c_str(), task.order + i, rules);
    if (!do_opened(context, opened, say) && context.job.stop_on_failure) break;
  }
  close(dir_fd);
}

// Does the task, its words going into the record, then closes the record.
void run_task(TaskContext& context, Task& task, Record* record) {
  if (!record_dropped(record) && !stopping()) {
    const Say say{context.command, record};
    std::visit(
        [&](auto& kind) {
          using Kind = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<Kind, NamedFile>) {
            // Opened as what its path names now: only a regular file is read.
            do_opened(context, open_input(AT_FDCWD, kind.path, kind.path.c_str(), kind.order,
                                          {false, false, false}),
                      say);
          } else if constexpr (std::is_same_v<Kind, NamedStream>) {
            const OpenRules rules{false, false, !context.job.regular_only};
            do_opened(context,
                      kind.path == "-" ? open_standard_input(kind.order)
                                       : open_input(AT_FDCWD, kind.path, kind.path.c_str(),
                                                    kind.order, rules),
                      say);
          } else if constexpr (std::is_same_v<Kind, FoundFiles>) {
            do_found_files(context, kind, say);
          } else if constexpr (std::is_same_v<Kind, Note>) {
            error(say, "%s", kind.words.c_str());
          } else {
            do_opened(context, kind, say);
          }
        },
        task);
  }
  record_close(record);
}

// A job's stack: what the deepest of them needs (a decoding's characters,
// the scrambler's blocks, a path) with room to spare, far below the
// default, so that a process with little address space may still run many.
constexpr size_t kStack = 1u << 20;

// With the lock: the next task, or false once there is none and no more
// will come.
bool next_task(Pool& pool, std::unique_lock<std::mutex>& lock, std::pair<Task, Record*>& out) {
  ++pool.idle;
  pool.ready.wait(lock, [&] { return pool.closing || !pool.tasks.empty(); });
  --pool.idle;
  if (pool.tasks.empty()) return false;
  out = std::move(pool.tasks.front());
  pool.tasks.pop_front();
  return true;
}

void* work(void* argument) {
  // A table of descriptors of its own: every open and close of the
  // process's threads would otherwise take one lock, the one that bounds
  // a walk over many small files once a few jobs share it. The tasks open
  // what they read themselves, so none needs another thread's descriptors;
  // where the system will not, the table stays shared, which works too.
#if !defined(VELLORA_ONE_DESCRIPTOR_TABLE)
  unshare(CLONE_FILES);
#endif
  Pool& pool = *static_cast<Pool*>(argument);
  std::unique_lock<std::mutex> lock(pool.mutex);
  std::pair<Task, Record*> taken{};
  while (next_task(pool, lock, taken)) {
    lock.unlock();
    run_task(pool.context, taken.first, taken.second);
    lock.lock();
  }
  return nullptr;
}

// One more thread; false after saying why there are no more.
bool start_thread(Pool& pool) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStack);
  pthread_t thread{};
  const int failure = pthread_create(&thread, &attributes, work, &pool);
  pthread_attr_destroy(&attributes);
  if (failure == 0) {
    pool.threads.push_back(thread);
    return true;
  }
  // The calling thread is one of the jobs once the walk is done.
  pool.jobs = pool.threads.size() + 1;
  const ProgressPause pause(pool.context.progress);
  error(Say{pool.context.command}, "note: %zu job%s at a time, not more: cannot start another thread: %s",
        pool.jobs, pool.jobs == 1 ? "" : "s", strerror(failure));
  return false;
}

// The queued tasks, done on the calling thread.
void do_queued(Pool& pool) {
  std::unique_lock<std::mutex> lock(pool.mutex);
  while (!pool.tasks.empty()) {
    std::pair<Task, Record*> taken = std::move(pool.tasks.front());
    pool.tasks.pop_front();
    lock.unlock();
    run_task(pool.context, taken.first, taken.second);
    lock.lock();
  }
}

}  // namespace

void pool_take(Pool& pool, Task&& task, Record* record) {
  if (pool.jobs <= 1 || pool.alone) {
    run_task(pool.context, task, record);
    return;
  }
  std::unique_lock<std::mutex> lock(pool.mutex);
  pool.tasks.emplace_back(std::move(task), record);
  // A thread is started once a second task waits: a run of one file
  // needs none, the calling thread does it after the walk.
  const bool start = pool.idle == 0 && pool.tasks.size() >= 2 && pool.threads.size() < pool.jobs;
  lock.unlock();
  if (start && !start_thread(pool) && pool.threads.empty()) {
    pool.alone = true;  // nothing else would take them while the walk goes on
    do_queued(pool);
    return;
  }
  pool.ready.notify_one();
}

void pool_do_here(Pool& pool, Task&& task, Record* record) {
  if (pool.jobs > 1 && !pool.alone) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    const bool waiting = !pool.tasks.empty() && pool.idle == 0 && pool.threads.size() < pool.jobs;
    lock.unlock();
    // A task held back for a second one would otherwise wait on this one,
    // which may wait on it (the head) in turn.
    if (waiting && !start_thread(pool) && pool.threads.empty()) pool.alone = true;
    pool.ready.notify_one();
  }
  if (pool.alone) do_queued(pool);
  run_task(pool.context, task, record);
}

void pool_finish(Pool& pool) {
  {
    const std::lock_guard<std::mutex> lock(pool.mutex);
    pool.closing = true;
  }
  pool.ready.notify_all();
  // The calling thread is a job too once the walk is done, where the
  // threads are fewer than the jobs.
  if (pool.threads.size() < pool.jobs) do_queued(pool);
  for (const pthread_t thread : pool.threads) pthread_join(thread, nullptr);
  pool.threads.clear();
}

}  // namespace vellora::tool
