// What a run over many inputs is asked to do, the same in every command
// that reads FILEs: -r walks directories, -L follows symbolic links inside
// them, -j works on N files at a time.
#pragma once

#include "tools/cli/command.h"
#include "tools/cli/parse.h"
#include "tools/run/progress.h"

namespace vellora::tool {

inline constexpr Option kFollow = {'L', "--follow", nullptr, Value::none,
                                   "with -r, follow symbolic links inside directories too"};
inline constexpr Option kRecursive = {
    'r', "--recursive", nullptr, Value::none,
    "take the regular files under each directory FILE, names in byte order, symbolic links "
    "not followed, the folders of version control (.git, .hg, .svn, .bzr) passed by; no "
    "FILE: the current directory"};
inline constexpr Option kJobs = {
    'j', "--jobs", "N", Value::number,
    "work on N files at a time (default: one a processor; 1: one after another); the output "
    "is the same, in the same order, each file's lines together"};

inline constexpr Option kProgressOption = {
    0, "--progress", nullptr, Value::none,
    "show how far the run is on standard error from its start, where that is a terminal "
    "(files done of those found so far, bytes, rate), a few times a second, cleared at the "
    "end; without it, a run that takes more than a second shows it there"};
inline constexpr Option kNoProgress = {0, "--no-progress", nullptr, Value::none,
                                       "never show how far the run is"};

struct RunSettings {
  bool recursive;  // -r: directories are walked (no FILE: the current one)
  bool follow;     // -L: symbolic links inside them are followed
  int jobs;        // -j: files worked on at a time, at most
  Progress progress = Progress::never;  // on standard error, where it is a terminal
};

// The settings the options ask for; kExitOk, or kExitUsage after saying
// what is wrong with -j.
int run_settings_of(const Command& command, const Parsed& parsed, RunSettings& settings);

}  // namespace vellora::tool
