// What became of one input of vellora convert, in one word: the same word in
// its message on standard error, in its --json record and in the line that
// counts a run's inputs at its end.
//
//   converted  its text was written: to the output, or in its own place
//   unchanged  in place: its text is already what it would become (or it
//              is empty), so it is not written at all
//   passed by  found under a directory (-r), and not text: left alone, and
//              no failure
//   refused    the tool would not: it is not sure of the encoding, the file
//              looks binary, or it is not the tool's to read or replace (not
//              a regular file, more names, another user's, open elsewhere,
//              changed while converted)
//   failed     what was asked went wrong: a read or a write, an invalid or
//              unwritable sequence, or a text thrown away with an output that
//              a later failure left as it was
#pragma once

#include "tools/convert/failure.h"

namespace vellora::tool {

enum class Outcome { converted, unchanged, passed_by, refused, failed };

// The word, as messages and the run's last line say it: "passed by".
const char* outcome_word(Outcome outcome);

// The word as --json says it: "passed_by".
const char* outcome_key(Outcome outcome);

// What a failure makes of an input: passed by where a walk found it and
// it is not text, refused where the tool would not, else failed.
Outcome outcome_of(const Failure& failure, bool found);

}  // namespace vellora::tool
