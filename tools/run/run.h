// A run over the inputs of a command that reads FILEs, the same in every
// such command: the walk turns the operands into tasks (walk.h), the jobs
// do them side by side with -j (pool.h), and what each prints is written
// out whole and in the order of the inputs (records.h), so that the output
// is that of one after another.
#pragma once

#include <span>

#include "tools/cli/command.h"
#include "tools/run/job.h"
#include "tools/run/records.h"
#include "tools/run/say.h"
#include "tools/run/settings.h"

namespace vellora::tool {

// Says that the input could not be read, and why, as the run says it for
// a job without words of its own for it: "cannot read FILE: why", or
// "skipped FILE: a FIFO, not a regular file" and how to read it anyway.
void say_unreadable(const Say& say, const Input& input, const Job& job);

// What a run ends with. status: kExitUsage without a job when there is no
// FILE and standard input is a terminal (after saying so); 128 + the
// signal's number when a signal stopped it (stop.h); kExitFailed when an
// input could not be read or its job failed; else kExitOk. The rest is its
// records' (records.h): the first text write that failed, and the
// counters of what was written out.
struct Ran {
  int status;
  RecordsEnd records;
};

// Runs the job on every input the operands name, in order.
Ran run_inputs(const Command& command, std::span<const char* const> operands,
               const RunSettings& settings, const Job& job);

}  // namespace vellora::tool
