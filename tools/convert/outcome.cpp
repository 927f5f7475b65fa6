/*
 * Maps a failure to an outcome, and an outcome to its word for messages or its key for --json; a
 * value outside the enum counts as failed.
 */
#include "tools/convert/outcome.h"

namespace vellora::tool {

const char* outcome_word(Outcome outcome) {
  switch (outcome) {
    case Outcome::converted:
      return "converted";
    case Outcome::unchanged:
      return "unchanged";
    case Outcome::passed_by:
      return "passed by";
    case Outcome::refused:
      return "refused";
    case Outcome::failed:
      return "failed";
  }
  return "failed";
}

const char* outcome_key(Outcome outcome) {
  // The other keys are the words themselves, so rewording one in outcome_word changes --json too.
  return outcome == Outcome::passed_by ? "passed_by" : outcome_word(outcome);
}

Outcome outcome_of(const Failure& failure, bool found) {
  switch (failure.cause) {
    case Cause::not_text:
      return found ? Outcome::passed_by : Outcome::refused;
    case Cause::refusal:
      return Outcome::refused;
    case Cause::error:
      return Outcome::failed;
  }
  return Outcome::failed;
}

}  // namespace vellora::tool
