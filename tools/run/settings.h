// What a run over many inputs is asked to do, the same in every command
// that reads FILEs: -r walks directories, -L follows symbolic links inside
// them, -j works on N files at a time.
#pragma once

#include "tools/cli/command.h"
#include "tools/cli/parse.h"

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

struct RunSettings {
  bool recursive;  // -r: directories are walked (no FILE: the current one)
  bool follow;     // -L: symbolic links inside them are followed
  int jobs;        // -j: files worked on at a time, at most
};

// The settings the options ask for; kExitOk, or kExitUsage after saying
// what is wrong with -j.
int run_settings_of(const Command& command, const Parsed& parsed, RunSettings& settings);

}  // namespace vellora::tool
