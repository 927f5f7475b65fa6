// The run's one output for the text of every input, one after another:
// standard output, or --output FILE, written to a new file that takes
// FILE's place once the whole is written and synced (a FIFO or device
// FILE is written to as it is). iconv's rule: the first failure stops it,
// and FILE is then left as it was.
#pragma once

#include <string>

#include "base/file_replace.h"
#include "tools/cli/command.h"
#include "tools/convert/sink.h"
#include "tools/run/say.h"

namespace vellora::tool {

struct Output {
  std::string name = "standard output";   // as messages name it
  std::string after = "; the output stops there";  // what a failure's message adds
  bool replaced = false;                   // FILE, through a new file
  file_replace::NewFile file{};
  int fd = 1;                              // where the text goes
};

// FILE (or "-": standard output) for the text. A FILE with more than one
// name (hard links) is refused unless links may break, as --in-place
// refuses one. False after saying why it cannot be written.
bool open_output(const Command& command, const char* path, bool break_links, Output& output);

// The run's text is all there (ok), or an input failed: FILE takes its
// place, or is dropped. False after saying what failed.
bool close_output(const Command& command, Output& output, bool ok);

// The output's side of a conversion: the text of the input at that place
// in the run's order, through its task's Say to the run's records, which
// put it out in order.
class OutputSink final : public Sink {
 public:
  OutputSink(const Output& output, const Say& say, unsigned long long order)
      : output_(output), say_(say), order_(order) {}
  bool put(const uint8_t* bytes, size_t size, Failure& failure) override;

 private:
  const Output& output_;
  const Say& say_;
  unsigned long long order_;
};

}  // namespace vellora::tool
