/*
 * Turns parsed options into the settings of a run, with the number of usable processors as the
 * default for jobs.
 */
#include "tools/run/settings.h"

#include <sched.h>
#include <unistd.h>

#include <string>

#include "tools/cli/numbers.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

int processors() {
  cpu_set_t set;
  // The affinity mask counts first: a process bound to 2 of 8 processors gets 2 jobs, not 8.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace

int run_settings_of(const Command& command, const Parsed& parsed, RunSettings& settings) {
  // Defaults are filled in before -j is parsed over settings.jobs. With both progress options
  // given, --no-progress wins.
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

}  // namespace vellora::tool
