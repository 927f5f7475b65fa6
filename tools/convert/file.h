// One input's way through vellora convert, for either sink: its text to the
// run's one output (output.h) or into its own place (in_place.h), what
// became of it in one word (outcome.h), and the message that says why where
// it was not converted. The command's records and last line are made from
// the result (tally.h).
#pragma once

#include "tools/convert/failure.h"
#include "tools/convert/in_place.h"
#include "tools/convert/outcome.h"
#include "tools/convert/output.h"
#include "tools/convert/stream.h"
#include "tools/run/input.h"

namespace vellora::tool {

// What the command line asks of every input.
struct ConvertSettings {
  StreamSettings stream;
  InPlaceSettings in_place;
  bool json;
};

struct Converted {
  Outcome outcome;
  const char* from;  // what it was decoded from; null where nothing was chosen
  Failure failure;   // with refused and failed
  // In place, a file this run has taken up already by another name or
  // folder: it has the one outcome of the first, and nothing is said of it.
  bool reached_again = false;
};

// Converts the input, open for reading: to the output, or with output null
// in its own place. A refusal, a failure or a passing by is said on
// standard error, through the task's say.
Converted convert_file(const Say& say, const ConvertSettings& settings, const Output* output,
                       Input& input);

// An input that could not be read, said on standard error: refused where
// it is no regular file (a FIFO in place, a socket), else failed.
Converted unread_file(const Say& say, const Output* output, const Unreadable& input);

}  // namespace vellora::tool
