// A piece of a run's work, made by the walk in the order of the inputs and
// done by a job: an input named (open, or why it is not), files found side
// by side in a directory, or the walk's own words (a directory loop).
#pragma once

#include <dirent.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/command.h"
#include "tools/run/input.h"
#include "tools/run/job.h"
#include "tools/run/records.h"

namespace vellora::tool {

using Directory = std::shared_ptr<DIR>;

enum class TaskKind { input, files, note };

struct Task {
  TaskKind kind;
  Input input;                     // input: open, or why it is not
  Directory directory;             // files: opened at their names in it, by the job
  std::string path;                // files: the directory's path; note: the walk's words
  std::vector<std::string> names;  // files: in order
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
