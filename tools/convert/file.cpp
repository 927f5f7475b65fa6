#include "tools/convert/file.h"

#include <string>

#include "tools/cli/escape.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

// What a failure's message adds: that the one output stops, or that the
// file is left as it was.
std::string after_failure(const Output* output, const std::string& path) {
  return output != nullptr ? output->after : "; " + shown_path(path) + " is left as it was";
}

// Says a refusal or a failure of the input at path (shown: as messages
// name it), after its outcome's word and with what the run adds after it;
// the result as it was.
Converted said(const Say& say, const Output* output, const std::string& path,
               const std::string& shown, Converted converted) {
  if (converted.outcome != Outcome::refused && converted.outcome != Outcome::failed) {
    return converted;
  }
  const Failure& failure = converted.failure;
  const std::string tail = failure.tail ? after_failure(output, path) : std::string();
  error(say, "%s: %s%s", outcome_word(converted.outcome), message_of(failure, shown).c_str(),
        tail.c_str());
  return converted;
}

}  // namespace

Converted convert_file(const Say& say, const ConvertSettings& settings, const Output* output,
                       Input& input) {
  const std::string shown = shown_name(input);
  Converted converted{Outcome::converted, nullptr, {}};
  if (output != nullptr) {
    OutputSink sink(*output, say, input.order);
    const StreamEnd streamed = convert_stream(say, settings.stream, input, shown, sink);
    converted.from = streamed.from;
    if (streamed.end == Streamed::failed) {
      converted.failure = streamed.failure;
      converted.outcome = outcome_of(streamed.failure, input.found);
    }
  } else {
    const InPlaceEnd end =
        convert_in_place(say, settings.stream, settings.in_place, input, shown);
    converted.from = end.from;
    converted.failure = end.failure;
    switch (end.placed) {
      case Placed::converted:
        break;
      case Placed::unchanged:
        converted.outcome = Outcome::unchanged;
        break;
      case Placed::failed:
        converted.outcome = outcome_of(end.failure, input.found);
        break;
      case Placed::reached_again:
        converted.reached_again = true;
        return converted;
    }
  }
  // What a walk found that is not text was not asked for: passed by.
  if (converted.outcome == Outcome::passed_by) {
    error(say, "%s: %s: it looks binary, not text", outcome_word(Outcome::passed_by),
          shown.c_str());
    return converted;
  }
  return said(say, output, input.path, shown, converted);
}

Converted unread_file(const Say& say, const Output* output, const Unreadable& input) {
  Converted converted{Outcome::failed, nullptr, {}};
  if (input.error == 0 && input.not_regular != nullptr) {
    // Not the tool's to read: the run passes such files by under a walk.
    converted.outcome = Outcome::refused;
    converted.failure = refused(failure_at(
        unreadable(input) + ": not converted (" +
        not_regular_hint(say.command.name, output == nullptr) + ")"));
  } else {
    converted.failure = failure_of("cannot read", unreadable(input));
  }
  return said(say, output, input.path, shown_name(input), converted);
}

}  // namespace vellora::tool
