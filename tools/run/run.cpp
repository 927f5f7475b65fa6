#include "tools/run/run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "tools/run/pool.h"
#include "tools/run/records.h"
#include "tools/run/say.h"
#include "tools/run/stop.h"
#include "tools/run/walk.h"

namespace vellora::tool {
namespace {

// What the records of tasks waiting behind the one at the head may hold.
constexpr size_t kRecordMemory = 64u << 20;

// Descriptors a file in flight may hold (in place: the input, the new
// file, its directory and the clean-up's listing), and those the rest of
// the tool keeps for itself (standard streams, the walk's directories).
constexpr rlim_t kDescriptorsAFile = 4;
constexpr rlim_t kDescriptorsKept = 16;

// Tasks in flight at most: a few for each job, within the descriptors the
// process may open.
size_t window_for(int jobs) {
  size_t window = 4 * static_cast<size_t>(jobs);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t room =
        limit.rlim_cur > kDescriptorsKept ? (limit.rlim_cur - kDescriptorsKept) / kDescriptorsAFile
                                          : 0;
    window = static_cast<size_t>(std::min<rlim_t>(window, std::max<rlim_t>(room, 1)));
  }
  return window;
}

}  // namespace

int run_inputs(const Command& command, std::span<const char* const> operands,
               const RunSettings& settings, const Job& job) {
  static const char* const kHere[] = {"."};
  if (operands.empty() && settings.recursive) operands = kHere;
  if (operands.empty() && isatty(STDIN_FILENO)) {
    return usage_error(command, "no FILE given, and standard input is a terminal");
  }
  const size_t window = window_for(settings.jobs);
  // A job waits for a second task before it starts, so one job alone
  // needs a window of two.
  const size_t jobs = window < 2 ? 1 : std::min<size_t>(static_cast<size_t>(settings.jobs), window);
  stop_on_signals();
  records_start(window, kRecordMemory, job.text_fd);
  TaskContext context{command, job, settings.follow};
  Pool pool{context, jobs};
  const WalkRules rules{settings.recursive, settings.follow, job.regular_only, jobs};
  walk(operands, rules, [&](Task&& task) {
    Record* record = stopping() ? nullptr : record_open();
    if (record == nullptr) {
      drop_task(task);
      return false;
    }
    pool_take(pool, std::move(task), record);
    return true;
  });
  pool_finish(pool);
  if (const int signal = stop_signal(); signal != 0) return 128 + signal;
  return context.failed ? kExitFailed : kExitOk;
}

}  // namespace vellora::tool
