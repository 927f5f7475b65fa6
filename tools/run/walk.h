// The walk: turns a command's operands into tasks, in order. "-" is standard
// input; with -r a directory is walked (regular files only, names in byte
// order, symbolic links inside followed only with -L, and the folders of
// version control passed by: .git, .hg, .svn, .bzr). A FIFO or a
// character device named is read as a stream, as cat reads it (a FIFO's
// open waits for its writer); inside a walk such files are passed over
// without being opened, and a block device or socket always is.
#pragma once

#include <stddef.h>

#include <functional>
#include <span>

#include "tools/run/settings.h"
#include "tools/run/task.h"

namespace vellora::tool {

struct WalkRules {
  bool recursive;     // -r
  bool follow;        // -L
  bool regular_only;  // FIFOs and devices named are passed over too
  size_t jobs;        // -j, for how many files found side by side go in one task
  bool quick_files;   // files take a moment each: long runs of them in a task
};

// Takes a task in its place in the order; false once nothing more is taken
// (the task is then the taker's to drop).
using HandOn = std::function<bool(Task&&)>;

// Walks the operands (none: standard input), handing on each task.
void walk(std::span<const char* const> operands, const WalkRules& rules, const HandOn& hand_on);

}  // namespace vellora::tool
