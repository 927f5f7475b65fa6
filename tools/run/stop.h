// A run asked to stop: on SIGINT, SIGTERM or SIGHUP it takes no more files,
// the files in hand are finished or given up (and what was made for them
// removed), what was printed is written out whole, and the tool exits with
// 128 and the signal's number. A second such signal ends the process at
// once.
#pragma once

namespace vellora::tool {

// From now on, those signals ask the run to stop.
void stop_on_signals();

// Whether the run was asked to stop.
bool stopping();

// The signal that asked it, or 0.
int stop_signal();

}  // namespace vellora::tool
