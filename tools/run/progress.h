// How far a long run is, on standard error where it is a terminal: files
// done of those found so far, bytes read and the rate, redrawn a few times
// a second on one line, which is cleared before anything else is written
// there (and to standard output, where that is the terminal too) and at
// the run's end.
#pragma once

#include <stdint.h>

namespace vellora::tool {

enum class Progress {
  automatic,  // shown once the run has taken a second, where standard error is a terminal
  now,        // shown from the start there
  never,
};

// A run's line, while it is shown.
struct ProgressLine;

// Starts showing it, as asked, where standard error is a terminal; null
// where it is not shown. Every call below takes null too, and does nothing.
ProgressLine* progress_start(Progress progress);

// A file found, to be done; a file done, of bytes read.
void progress_found(ProgressLine* line);
void progress_done(ProgressLine* line, uint64_t bytes);

// Clears the line, stops showing it, and frees it.
void progress_stop(ProgressLine* line);

// Held while anything else is written to the terminal: the line is cleared
// first, and not drawn again meanwhile.
class ProgressPause {
 public:
  explicit ProgressPause(ProgressLine* line);
  ~ProgressPause();
  ProgressPause(const ProgressPause&) = delete;
  ProgressPause& operator=(const ProgressPause&) = delete;

 private:
  ProgressLine* held_;
};

}  // namespace vellora::tool
