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

// Waits until fd has something to read, or its end (a FIFO's writer gone),
// looking a few times a second whether the run is asked to stop: a stream
// whose writer is silent, or a FIFO that has none, would otherwise hold a
// stopped run for ever (a signal does not end a read it interrupts). False,
// with errno EINTR, once the run is asked to stop.
bool wait_readable(int fd);

}  // namespace vellora::tool
