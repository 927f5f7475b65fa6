// Why a file was not converted, or not wholly, as a value: what failed,
// why, and where. The message on standard error and the "error" of a JSON
// record are both made from it, so rewording one cannot change the other.
#pragma once

#include <string>

namespace vellora::tool {

// What kind of failure: something went wrong; the tool would not (the
// file is not its to replace, or it cannot be sure of the text); or the
// file is not text at all.
enum class Cause { error, refusal, not_text };

struct Failure {
  // What could not be done to what, when it was an action that failed
  // ("cannot read", "cannot replace"); null when the file itself is why.
  const char* action = nullptr;
  // What the action was done to when it is not the file: "standard output".
  std::string subject;
  // Why, without the file's name: "at byte offset 6: 0xff is not valid
  // UTF-8", "looks binary, not text: ...".
  std::string why;
  // How the name and why join when there is no action: "FILE: why", or
  // "FILE why" where why reads on from the name ("FILE has 2 names ...").
  bool reads_on = false;
  // Whether what a run adds after a failure ("FILE is left as it was", "the
  // output stops there") follows it; not where why says what became of the
  // file itself.
  bool tail = true;
  Cause cause = Cause::error;
};

// The failure, as a refusal.
Failure refused(Failure failure);

Failure failure_of(const char* action, std::string why);
Failure failure_at(std::string why);          // FILE: why
Failure failure_reading_on(std::string why);  // FILE why
// FILE why, where why says what became of the file: no tail follows.
Failure failure_told(std::string why);

// The words of a message, shown_name being the file as messages name it:
// "cannot replace FILE: why", "FILE: why", "FILE why".
std::string message_of(const Failure& failure, const std::string& shown_name);

// What a JSON record says of it: "cannot replace: why", or why alone.
std::string record_of(const Failure& failure);

}  // namespace vellora::tool
