// The walk: turns a command's operands into the run's work, in order, and
// opens no input (each task opens its own, input.h, so that each job may
// have a table of descriptors of its own). "-" is standard input; with -r
// a directory is walked (regular files only, names in byte order, symbolic
// links inside followed only with -L, and the folders of version control
// passed by: .git, .hg, .svn, .bzr). A FIFO or a character device named is
// read as a stream, as cat reads it; inside a walk such files are passed
// over without being opened, and a block device or socket always is.
#pragma once

#include <stddef.h>

#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tools/run/input.h"

namespace vellora::tool {

// A regular file named: opened by its task, on a job's thread.
struct NamedFile {
  std::string path;
  unsigned long long order;
};

// Anything else named but a directory (a FIFO, a device, a path the walk
// could not look at), and standard input: opened and read by its task on
// the walk's own thread, in its order, as two jobs must not read one
// stream at once.
struct NamedStream {
  std::string path;  // "-": standard input
  unsigned long long order;
};

// Files found side by side in a directory, done one after another by one
// job: its directory is opened again by the task, and must be the one
// listed.
struct FoundFiles {
  FileId directory;
  std::string path;                // the directory's
  std::vector<std::string> names;  // in order
  unsigned long long order;        // the first file's
};

// The walk's own words: a directory loop, a directory that changed.
struct Note {
  std::string words;
};

// A piece of a run's work, in the order of the inputs: one of the above,
// or an input that could not be looked at (a directory that could not be
// listed or opened).
using Task = std::variant<NamedFile, NamedStream, FoundFiles, Note, Unreadable>;

// How many inputs a task stands for.
size_t inputs_of(const Task& task);

struct WalkRules {
  bool recursive;    // -r
  bool follow;       // -L
  size_t jobs;       // -j, for how many files found side by side go in one task
  bool quick_files;  // files take a moment each: long runs of them in a task
};

// Takes a task in its place in the order; false once nothing more is taken.
using HandOn = std::function<bool(Task&&)>;

// Walks the operands (none: standard input), handing on each task.
void walk(std::span<const char* const> operands, const WalkRules& rules, const HandOn& hand_on);

}  // namespace vellora::tool
