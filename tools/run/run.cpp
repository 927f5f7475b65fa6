#include "tools/run/run.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "tools/cli/numbers.h"
#include "tools/run/pool.h"
#include "tools/run/progress.h"
#include "tools/run/records.h"
#include "tools/run/say.h"
#include "tools/run/walk.h"

namespace vellora::tool {
namespace {

// The signal that asked the run to stop, or 0: the process's one global,
// as a signal handler can set nothing else.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void asked(int signal) {
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, signal)) {
    // Asked twice: no more waiting for the files in hand.
    ::signal(signal, SIG_DFL);
    raise(signal);
  }
}

// From now on, those signals ask the run to stop.
void stop_on_signals() {
  struct sigaction action {};
  action.sa_handler = asked;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// What the records of tasks waiting behind the one at the head may hold.
constexpr size_t kRecordMemory = 64u << 20;

// Descriptors kept aside: the walk's directory, and a few a job may open
// along the way (the C library's conversion modules, a random device).
constexpr size_t kDescriptorsAside = 2;

// Descriptors the process may still open: its limit, less those open now.
size_t free_descriptors() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > (1u << 20)) {
    return 1u << 20;
  }
  const int lowest_free = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (lowest_free < 0) return 0;
  close(lowest_free);
  return limit.rlim_cur > static_cast<rlim_t>(lowest_free)
             ? static_cast<size_t>(limit.rlim_cur - static_cast<rlim_t>(lowest_free))
             : 0;
}

// How many jobs work at once and how many tasks are in flight (opened,
// waiting to run or running): as many as asked, within the descriptors
// the process may open. Each job holds its file's and its task's
// directory; each task waiting holds a directory or a file named.
struct Sizes {
  size_t jobs;  // 0 where the descriptors one file takes may not be opened at all
  size_t window;
};

// Address space a job takes: its stack (pool.cpp) and room for what it
// allocates; and what the process keeps aside for the rest of the run.
constexpr size_t kSpaceAJob = 2u << 20;
constexpr size_t kSpaceAside = 32u << 20;

// How many jobs the address space the process may still take leaves room
// for (ulimit -v), or asked where it is not limited. Under a limit, the C
// library's allocator keeps to one arena: one a thread would reserve 64
// MiB of address space each.
size_t jobs_within_space(const Command& command, size_t asked) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return asked;
  mallopt(M_ARENA_MAX, 1);
  unsigned long pages = 0;
  FILE* statm = fopen("/proc/self/statm", "re");
  if (statm != nullptr) {
    if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
    fclose(statm);
  }
  // In 64 bits: a 32-bit process's limit and use may pass what size_t holds.
  const unsigned long long used = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
  const unsigned long long most = limit.rlim_cur;
  const unsigned long long room = most > used + kSpaceAside ? most - used - kSpaceAside : 0;
  const size_t jobs =
      static_cast<size_t>(std::min<unsigned long long>(asked, std::max(1ull, room / kSpaceAJob)));
  if (jobs < asked) {
    error(Say{command}, "note: %zu job%s at a time, not %zu: the process may take only %llu MiB more "
          "of address space (ulimit -v)", jobs, jobs == 1 ? "" : "s", asked,
          most > used ? (most - used) >> 20 : 0ull);
  }
  return jobs;
}

Sizes sizes_for(const Command& command, size_t asked, size_t descriptors_a_file) {
  asked = jobs_within_space(command, asked);
  const size_t free = free_descriptors();
  const size_t budget = free > kDescriptorsAside ? free - kDescriptorsAside : 0;
  // One file, and its task's directory: below that, every file would fail
  // alike, each on a line of its own. Said once, and nothing is done.
  if (free < descriptors_a_file + 1) {
    error(Say{command}, "the process may open only %zu more file%s (ulimit -n), and one file takes %zu "
          "here: nothing is done", free, free == 1 ? "" : "s", descriptors_a_file + 1);
    return {0, 0};
  }
  Sizes sizes{asked, 4 * asked};
  sizes.jobs = std::min(asked, std::max<size_t>(1, budget / (descriptors_a_file + 1)));
  const size_t held = sizes.jobs * descriptors_a_file;
  sizes.window = std::min(4 * sizes.jobs, std::max<size_t>(1, budget > held ? budget - held : 0));
  // A job waits for a second task before it starts, so jobs need a window
  // of two.
  if (sizes.window < 2) sizes.jobs = 1;
  if (sizes.jobs < asked) {
    error(Say{command}, "note: %zu job%s at a time, not %zu: the process may open only %zu more "
          "files (ulimit -n)", sizes.jobs, sizes.jobs == 1 ? "" : "s", asked, free);
  }
  return sizes;
}

}  // namespace

bool stopping() { return g_signal.load(std::memory_order_relaxed) != 0; }

int stop_signal() { return g_signal.load(); }

int run_settings_of(const Command& command, const Parsed& parsed, RunSettings& settings) {
  settings = {parsed.has(kRecursive), parsed.has(kFollow), processors(),
              parsed.has(kNoProgress)        ? Progress::never
              : parsed.has(kProgressOption) ? Progress::now
                                             : Progress::automatic};
  std::string why;
  if (parsed.has(kJobs) && !parse_count(kJobs, parsed.value(kJobs), 1, 1024, settings.jobs, why)) {
    return usage_error(command, "%s", why.c_str());
  }
  return kExitOk;
}

void say_unreadable(const Say& say, const Unreadable& input, const Job& job) {
  const char* after = job.after;
  const std::string name = shown_name(input);
  if (input.error == 0 && input.not_regular != nullptr) {
    error(say, "skipped %s: %s (%s)%s", name.c_str(), unreadable(input).c_str(),
          not_regular_hint(say.command.name, job.regular_only).c_str(), after);
  } else {
    error(say, "cannot read %s: %s%s", name.c_str(), unreadable(input).c_str(), after);
  }
}

Ran run_inputs(const Command& command, std::span<const char* const> operands,
               const RunSettings& settings, const Job& job) {
  static const char* const kHere[] = {"."};
  if (operands.empty() && settings.recursive) operands = kHere;
  if (operands.empty() && isatty(STDIN_FILENO)) {
    return {usage_error(command, "no FILE given, and standard input is a terminal"), {}};
  }
  const Sizes sizes =
      sizes_for(command, static_cast<size_t>(settings.jobs), job.descriptors_a_file);
  if (sizes.jobs == 0) return {kExitFailed, {}};
  const size_t jobs = sizes.jobs;
  stop_on_signals();
  ProgressLine* progress = progress_start(settings.progress);
  Records* records = records_start(sizes.window, kRecordMemory, job.text_fd, progress);
  TaskContext context{command, job, settings.follow, progress};
  Pool pool{context, jobs};
  const WalkRules rules{settings.recursive, settings.follow, jobs, job.quick_files};
  walk(operands, rules, [&](Task&& task) {
    for (size_t i = 0; i < inputs_of(task); ++i) progress_found(progress);
    Record* record = stopping() ? nullptr : record_open(*records);
    if (record == nullptr) return false;
    // Two jobs must not read one stream at once: such inputs are read by
    // the walk's own thread, in their order.
    if (std::holds_alternative<NamedStream>(task)) {
      pool_do_here(pool, std::move(task), record);
    } else {
      pool_take(pool, std::move(task), record);
    }
    return true;
  });
  pool_finish(pool);
  const RecordsEnd ended = records_end(records);
  progress_stop(progress);
  if (const int signal = stop_signal(); signal != 0) return {128 + signal, ended};
  return {context.failed ? kExitFailed : kExitOk, ended};
}

}  // namespace vellora::tool
