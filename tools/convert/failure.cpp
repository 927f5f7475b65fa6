/*
 * Builds failures in layers, each maker setting its own fields on a simpler one's result, and
 * words them for messages and records.
 */
#include "tools/convert/failure.h"

#include <utility>

namespace vellora::tool {

Failure failure_at(std::string why) {
  Failure failure;
  failure.why = std::move(why);
  return failure;
}

// Only the pointer is kept, so action must outlive the failure, as a string literal does.
Failure failure_of(const char* action, std::string why) {
  Failure failure = failure_at(std::move(why));
  failure.action = action;
  return failure;
}

Failure failure_reading_on(std::string why) {
  Failure failure = failure_at(std::move(why));
  failure.reads_on = true;
  return failure;
}

Failure failure_told(std::string why) {
  Failure failure = failure_reading_on(std::move(why));
  failure.tail = false;
  return failure;
}

Failure refused(Failure failure) {
  failure.cause = Cause::refusal;
  return failure;
}

// With an action, reads_on is ignored: "cannot read", "a.txt" and "Is a directory" give "cannot
// read a.txt: Is a directory".
std::string message_of(const Failure& failure, const std::string& shown_name) {
  const std::string& what = failure.subject.empty() ? shown_name : failure.subject;
  if (failure.action != nullptr) return std::string(failure.action) + " " + what + ": " + failure.why;
  return what + (failure.reads_on ? " " : ": ") + failure.why;
}

// The subject is left out, even where one is set.
std::string record_of(const Failure& failure) {
  if (failure.action == nullptr) return failure.why;
  return std::string(failure.action) + ": " + failure.why;
}

}  // namespace vellora::tool
