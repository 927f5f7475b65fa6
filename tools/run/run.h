// A run over the inputs of a command that reads FILEs, the same in every
// such command: the walk turns the operands into tasks (walk.h), the jobs
// do them side by side with -j (pool.h), each opening its inputs (input.h),
// and what each prints is written out whole and in the order of the inputs
// (records.h), so that the output is that of one after another.
//
// A command hands the run its settings (the options below, as parsed) and
// its Job: what it does with each input, and what the run must know of it.
#pragma once

#include <unistd.h>

#include <functional>
#include <span>

#include "tools/cli/command.h"
#include "tools/cli/parse.h"
#include "tools/run/input.h"
#include "tools/run/progress.h"
#include "tools/run/records.h"
#include "tools/run/say.h"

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

// What a run over many inputs is asked to do, the same in every command
// that reads FILEs: -r walks directories, -L follows symbolic links inside
// them, -j works on N files at a time.
struct RunSettings {
  bool recursive;  // -r: directories are walked (no FILE: the current one)
  bool follow;     // -L: symbolic links inside them are followed
  int jobs;        // -j: files worked on at a time, at most
  Progress progress = Progress::never;  // on standard error, where it is a terminal
};

// The settings the options ask for; kExitOk, or kExitUsage after saying
// what is wrong with -j.
int run_settings_of(const Command& command, const Parsed& parsed, RunSettings& settings);

// What a command does with each input. Called on several threads at once
// with -j, each call with the Say of its task, which all it says and
// writes goes through. read: the job on an input open for reading (closed
// after it), false when it failed, after saying why. unread: the job on an
// input that could not be read, which it says in its own words
// (say_unreadable says it as the run does); null: the run says it.
struct Job {
  std::function<bool(Input&, const Say&)> read;
  std::function<void(const Unreadable&, const Say&)> unread;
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

// Says that the input could not be read, and why, as the run says it for
// a job without words of its own for it: "cannot read FILE: why", or
// "skipped FILE: a FIFO, not a regular file" and how to read it anyway.
void say_unreadable(const Say& say, const Unreadable& input, const Job& job);

// What a run ends with. status: kExitUsage without a job when there is no
// FILE and standard input is a terminal (after saying so); 128 + the
// signal's number when a signal stopped it; kExitFailed when an input
// could not be read or its job failed; else kExitOk. The rest is its
// records' (records.h): the first text write that failed, and the
// counters of what was written out.
struct Ran {
  int status;
  RecordsEnd records;
};

// Runs the job on every input the operands name, in order. On SIGINT,
// SIGTERM or SIGHUP it takes no more files, the files in hand are finished
// or given up (and what was made for them removed), what was printed is
// written out whole, and the status is 128 and the signal's number. A
// second such signal ends the process at once.
Ran run_inputs(const Command& command, std::span<const char* const> operands,
               const RunSettings& settings, const Job& job);

// Whether the run was asked to stop by a signal, and which (0: none): the
// one flag a signal handler sets, which every long wait looks at.
bool stopping();
int stop_signal();

}  // namespace vellora::tool
