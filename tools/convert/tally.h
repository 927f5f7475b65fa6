// What became of the inputs of a run of vellora convert: a --json record for
// each, and the line that ends the run, counting them by their one word
// (outcome.h), so that a program can add the records up to that line.
//
// In place, each record is printed with its input's words, and counted with
// them (the run's counters, records.h): as with -j 1, an input whose words
// were dropped is never converted, and counts for nothing.
//
// To one output, what became of a text is known only at the run's end: a
// later input's failure, or the output's write, may throw it away with the
// whole. The results are held until then, and put in the order of the
// inputs; as with -j 1, the output stops at the first input that failed or
// was refused (or whose text could not be written), and nothing after it
// counts.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/cli/command.h"
#include "tools/convert/file.h"
#include "tools/run/input.h"
#include "tools/run/records.h"
#include "tools/run/say.h"

namespace vellora::tool {

struct Tally {
  bool json;           // a record for each input
  const char* to;      // the encoding written, for the records
  bool one_output;     // results held until the run's end
  std::mutex mutex{};  // the held results, taken by jobs side by side
  struct Held {
    unsigned long long order;
    std::string path;  // "-" for standard input
    Converted converted;
  };
  std::vector<Held> held{};
};

// What became of an input; called by the job that did it, with its task's
// Say (in place, its record goes out with the task's words).
void tally_add(Tally& tally, const Say& say, const Input& input, const Converted& converted);
void tally_add(Tally& tally, const Say& say, const Unreadable& input, const Converted& converted);

// How the run ended: its records' end (records.h: the counters, the text
// write that failed), and whether the file that was to take -o FILE's
// place did not.
struct TallyEnd {
  RecordsEnd records;
  bool thrown_away;
};

// After the run: to one output, the results held are settled by how it
// ended (a text whose write failed says so) and their records printed;
// then the line that counts them, where there were several.
void tally_end(Tally& tally, const Command& command, const Output* output, const TallyEnd& end);

}  // namespace vellora::tool
