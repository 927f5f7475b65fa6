// What a command does with each input of a run over many, and what the run
// must know of it (how it fails, what it takes): handed to run_inputs
// (run.h) with the run's settings.
#pragma once

#include <unistd.h>

#include <functional>

#include "tools/run/input.h"
#include "tools/run/say.h"

namespace vellora::tool {

// Called on several threads at once with -j, each call with the Say of its
// task, which all it says and writes goes through. read: the job on an
// input open for reading (closed after it), false when it failed, after
// saying why. unread: the job on an input that could not be read, which it says
// in its own words (say_unreadable, task.h, says it as the run does);
// null: the run says it.
struct Job {
  std::function<bool(Input&, const Say&)> read;
  std::function<void(const Input&, const Say&)> unread;
  // One output for all inputs: the first failure stops it, and no later
  // input is taken. after: words added to a failure's message ("; the
  // output stops there").
  bool stop_on_failure = false;
  const char* after = "";
  // Named FIFOs and devices are passed over too (--in-place).
  bool regular_only = false;
  int text_fd = STDOUT_FILENO;  // where write_text() sends converted text (say.h)
  // Descriptors a file in hand holds at most (in place: the file, its
  // directory, the old file opened for writing, the new file).
  size_t descriptors_a_file = 1;
  // A file takes a moment (a sample judged): files found side by side go
  // to a job in long runs, whose hand-over would cost more than they do.
  bool quick_files = false;
};

}  // namespace vellora::tool
