/*
 * Turns the results that a run's jobs hand in into JSON records and a closing line of counts. Both
 * tally_add overloads lead to add, which goes one of two ways: in place it prints the record and
 * counts the outcome at once, and for one output it stores the result under the tally's mutex.
 * tally_end has to come after the last job, since it sorts and changes the held results without
 * that lock. It takes the counts from the run's records in the first case and works them out from
 * the held results in the second.
 */
#include "tools/convert/tally.h"

#include <string.h>

#include <algorithm>
#include <string_view>

#include "tools/cli/escape.h"
#include "tools/run/records.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

// The run's counters, one an outcome, in the order the last line names them.
constexpr Outcome kCounted[] = {Outcome::converted, Outcome::unchanged, Outcome::passed_by,
                                Outcome::refused, Outcome::failed};
// An outcome's place in kCounted is also the number of its counter in the run's records, so the
// list has to fit in kCounters.
static_assert(std::size(kCounted) <= kCounters);

// Gives the outcome's place in kCounted, so refused is 3. An outcome missing from the list would
// give 5, one past the end of the counts, so a new one has to be listed there first.
size_t counter_of(Outcome outcome) {
  return static_cast<size_t>(std::find(std::begin(kCounted), std::end(kCounted), outcome) -
                             std::begin(kCounted));
}

void print_record(const Tally& tally, const Say& say, std::string_view path,
                  const Converted& converted) {
  std::string out = "{";
  json_path(out, "path", path);
  out += ",\"from\":";
  if (converted.from != nullptr) {
    json_string(out, converted.from);
  } else {
    out += "null";
  }
  out += ",\"to\":";
  json_string(out, tally.to);
  out += ",\"outcome\":\"";
  out += outcome_key(converted.outcome);
  out += '"';
  if (converted.outcome == Outcome::refused || converted.outcome == Outcome::failed) {
    out += ",\"error\":";
    json_string(out, record_of(converted.failure));
  }
  out += "}\n";
  print(say, "%s", out.c_str());
}

// "vellora convert: 120 files: 100 converted, 17 unchanged, 2 passed by
// (not text), 1 refused", where a run took several.
void say_counts(const Say& say, const unsigned long long (&counts)[std::size(kCounted)]) {
  unsigned long long total = 0;
  std::string words;
  for (size_t i = 0; i < std::size(kCounted); ++i) {
    total += counts[i];
    if (counts[i] == 0) continue;
    words += (words.empty() ? "" : ", ") + std::to_string(counts[i]) + " " +
             outcome_word(kCounted[i]);
    if (kCounted[i] == Outcome::passed_by) words += " (not text)";
  }
  if (total > 1) error(say, "%llu files: %s", total, words.c_str());
}

void add(Tally& tally, const Say& say, std::string_view path, unsigned long long order,
         const Converted& converted) {
  if (converted.reached_again) return;  // told where it was first reached
  if (tally.one_output) {
    // The path only for a record: most runs to one output print none.
    Tally::Held held{order, tally.json ? std::string(path) : std::string(), converted};
    // The path is copied before the lock is taken, so that jobs wait for each other only while a
    // result is moved into the list.
    const std::lock_guard<std::mutex> hold(tally.mutex);
    tally.held.push_back(std::move(held));
    return;
  }
  if (tally.json) print_record(tally, say, path, converted);
  count_with_words(say, counter_of(converted.outcome));
}

}  // namespace

void tally_add(Tally& tally, const Say& say, const Input& input, const Converted& converted) {
  add(tally, say, input.standard_input ? std::string_view("-") : input.path, input.order,
      converted);
}

void tally_add(Tally& tally, const Say& say, const Unreadable& input, const Converted& converted) {
  add(tally, say, input.standard_input ? std::string_view("-") : input.path, input.order,
      converted);
}

// output is read only for one output, and there only when a text's write failed or the whole was
// thrown away.
void tally_end(Tally& tally, const Command& command, const Output* output, const TallyEnd& end) {
  const Say say{command};  // after the run: straight out
  unsigned long long counts[std::size(kCounted)] = {};
  if (!tally.one_output) {
    for (size_t i = 0; i < std::size(kCounted); ++i) counts[i] = end.records.counted[i];
    say_counts(say, counts);
    return;
  }
  const int text_error = end.records.text_error;
  const unsigned long long text_failed_at = end.records.text_failed_at;
  // Jobs may finish in any order, but the rules below depend on which input came first.
  std::sort(tally.held.begin(), tally.held.end(),
            [](const Tally::Held& a, const Tally::Held& b) { return a.order < b.order; });
  for (Tally::Held& held : tally.held) {
    Converted& converted = held.converted;
    if (text_error != 0 && held.order > text_failed_at) break;
    // The one output stops at the first input that failed.
    bool stops = converted.outcome == Outcome::refused || converted.outcome == Outcome::failed;
    if (text_error != 0 && held.order == text_failed_at &&
        converted.outcome == Outcome::converted) {
      stops = true;
      converted.outcome = Outcome::failed;
      converted.failure = failure_of("cannot write", strerror(text_error));
      converted.failure.subject = output->name;
      error(say, "%s: %s%s", outcome_word(Outcome::failed),
            message_of(converted.failure, output->name).c_str(), output->after.c_str());
    } else if (end.thrown_away && converted.outcome == Outcome::converted) {
      // The loop goes on after this: with two inputs converted and a third refused, the first two
      // become failed, and the third is counted as refused and ends it.
      converted.outcome = Outcome::failed;
      converted.failure = failure_told("thrown away with the output: " + output->name +
                                       " is left as it was");
    }
    if (tally.json) print_record(tally, say, held.path, converted);
    ++counts[counter_of(converted.outcome)];
    if (stops) break;
  }
  say_counts(say, counts);
}

}  // namespace vellora::tool
