// A piece of a run's work, made by the walk in the order of the inputs and
// done by a job: a file named, an input open already, files found side by
// side in a directory, or the walk's own words (a directory loop). A task
// opens the files it reads itself, at their paths, so that each job may
// have a table of descriptors of its own (pool.h).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tools/cli/command.h"
#include "tools/run/input.h"
#include "tools/run/job.h"
#include "tools/run/records.h"

namespace vellora::tool {

// A directory as the walk listed it: the same device and inode.
using DirectoryId = std::pair<dev_t, ino_t>;

// named: a regular file named, opened by its task; input: an input open
// already (a stream, standard input), or why it is not; files: files found
// side by side in a directory; note: the walk's own words.
enum class TaskKind { named, input, files, note };

struct Task {
  TaskKind kind;
  Input input;                     // named: its path; input: open, or why it is not
  DirectoryId directory;           // files: the directory listed
  std::string path;                // files: the directory's path; note: the walk's words
  std::vector<std::string> names;  // files: in order
  unsigned long long order = 0;    // the place of its input (files: of the first) in the run
};

// What every task of a run shares.
struct TaskContext {
  const Command& command;
  const Job& job;
  bool follow;                       // -L: a symbolic link in a directory is followed
  std::atomic<bool> failed{false};   // an input failed
};

// Does the task, its words going into the record, then closes the record
// and what the task holds open (standard input stays open).
void run_task(TaskContext& context, Task& task, Record* record);

// Closes what the task holds open, for a task that will not run.
void drop_task(Task& task);

}  // namespace vellora::tool
