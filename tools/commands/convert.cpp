// vellora convert: a file's text, decoded with its detected (or given)
// encoding, written as UTF-8 (or another charset) through iconv(3): to one
// output for all files (standard output, or -o FILE replaced whole), or
// with --in-place into each file's own place. The options and their checks
// are here; the conversion as it reads is convert/stream.h, where its text
// goes convert/output.h and convert/in_place.h.
#include <signal.h>
#include <string.h>

#include <string>
#include <utility>

#include "tools/cli/escape.h"
#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/commands/encodings.h"
#include "tools/convert/in_place.h"
#include "tools/convert/output.h"
#include "tools/convert/stream.h"
#include "tools/judge/charsets.h"
#include "tools/judge/transcode.h"
#include "tools/run/records.h"
#include "tools/run/run.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

constexpr Option kFrom = {
    'f', "--from", "ENC", Value::encoding,
    "decode with ENC, any name iconv knows (iconv -l), instead of the detected encoding; the "
    "library's names (GBK, UNICODE, UTF8, BIG5, UNICODE_BE) mean what they mean there"};
constexpr Option kTo = {'t', "--to", "ENC", Value::encoding, "write ENC instead of UTF-8"};
constexpr Option kInPlace = {
    'i', "--in-place", nullptr, Value::none,
    "replace each FILE with its converted text instead of writing it to standard output: "
    "the new text goes to a new file beside it, which takes its place, with its mode, only "
    "once it is whole and synced, and only while FILE is still as it was read; on any error "
    "FILE is left as it was. A FILE whose text is already what it would become (ASCII or "
    "UTF-8 to UTF-8) is left as it is, untouched"};
constexpr Option kPreserveTimestamps = {
    'p', "--preserve-timestamps", nullptr, Value::none,
    "with --in-place, give each replaced FILE the access and modification times it had"};
constexpr Option kBreakLinks = {
    0, "--break-links", nullptr, Value::none,
    "with --in-place or --output, also replace a FILE that has more than one name (hard "
    "links); its other names then keep the old text"};
constexpr Option kOutput = {
    'o', "--output", "FILE", Value::file,
    "write the text of every input to FILE instead of standard output, one after another: "
    "to a new file that takes FILE's place once the whole is written and synced; on any "
    "error FILE is left as it was (a FIFO or device FILE is written to as it is)"};
constexpr Option kJson = {
    0, "--json", nullptr, Value::none,
    "with --in-place or --output, one JSON object a file on standard output (see Output for "
    "programs)"};
constexpr Option kLossy = {
    0, "--lossy", nullptr, Value::none,
    "replace each invalid sequence, and each character ENC cannot write, with U+FFFD (or ? "
    "where the target has no U+FFFD) instead of stopping; standard error says how many"};
constexpr Option kVerbose = {
    'v', "--verbose", nullptr, Value::none,
    "say on standard error what each file was converted from, and how that was found, and "
    "which files were left as they are"};

// What the command line asks of every input.
struct Settings {
  StreamSettings stream;
  InPlaceSettings in_place;
  bool json;
};

// What became of the files of a run, for the line that ends it: each
// counted with the file's words (the run's counters), so that files whose
// words a failure before them dropped are not counted, as with -j 1 they
// are never converted.
enum Counted : size_t { kConverted, kUnchanged, kPassedBy, kRefused, kFailed };

void count(Outcome outcome, Cause cause) {
  switch (outcome) {
    case Outcome::converted:
      return count_with_words(kConverted);
    case Outcome::unchanged:
      return count_with_words(kUnchanged);
    case Outcome::passed_by:  // found by -r, and not text
      return count_with_words(kPassedBy);
    case Outcome::failed:
      return count_with_words(cause == Cause::error ? kFailed : kRefused);
    case Outcome::reached_again:  // counted where it was first reached
      return;
  }
}

// "vellora convert: 120 files: 100 converted, 17 unchanged, 2 passed by
// (not text), 1 refused", where a run took several.
void say_tally(const Command& command) {
  const std::pair<const char*, Counted> parts[] = {
      {"converted", kConverted}, {"unchanged", kUnchanged},
      {"passed by (not text)", kPassedBy}, {"refused", kRefused}, {"failed", kFailed}};
  unsigned long long total = 0;
  std::string words;
  for (const auto& [name, which] : parts) {
    const unsigned long long n = records_counted(which);
    total += n;
    if (n == 0) continue;
    words += (words.empty() ? "" : ", ") + std::to_string(n) + " " + name;
  }
  if (total > 1) error(command, "%llu files: %s", total, words.c_str());
}

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::converted:
      return "converted";
    case Outcome::unchanged:
      return "unchanged";
    case Outcome::passed_by:
      return "passed_by";
    case Outcome::failed:
    case Outcome::reached_again:  // never recorded
      return "failed";
  }
  return "failed";
}

// The JSON record of one input.
void print_record(const Input& input, const char* from, const char* to, Outcome outcome,
                  const std::string& error_words) {
  std::string out = "{";
  json_path(out, "path", input.standard_input ? std::string_view("-") : input.path);
  out += ",\"from\":";
  if (from != nullptr) {
    json_string(out, from);
  } else {
    out += "null";
  }
  out += ",\"to\":";
  json_string(out, to);
  out += ",\"outcome\":\"";
  out += outcome_name(outcome);
  out += '"';
  if (outcome == Outcome::failed) {
    out += ",\"error\":";
    json_string(out, error_words);
  }
  out += "}\n";
  print("%s", out.c_str());
}

// One input converted, to the run's output or (output null) in its place;
// a failure reported on standard error, and recorded with --json.
Outcome convert_input(const Command& command, const Settings& settings, const Output* output,
                      Input& input) {
  const std::string shown = shown_name(input);
  InPlaceEnd end{};
  if (output != nullptr) {
    OutputSink sink(*output);
    const StreamEnd streamed = convert_stream(command, settings.stream, input, shown, sink);
    end = {streamed.end == Streamed::failed ? Outcome::failed : Outcome::converted, streamed.from,
           streamed.failure};
  } else {
    end = convert_in_place(command, settings.stream, settings.in_place, input, shown);
    if (end.outcome == Outcome::reached_again) return end.outcome;  // its outcome is told once
  }
  // What a walk found that is not text is passed by: it was not asked for.
  if (end.outcome == Outcome::failed && end.failure.cause == Cause::not_text && input.found) {
    end.outcome = Outcome::passed_by;
    error(command, "passed by %s: it looks binary, not text", shown.c_str());
  }
  if (end.outcome == Outcome::failed) {
    const std::string after =
        output != nullptr ? output->after : "; " + shown_path(input.path) + " is left as it was";
    error(command, "%s%s", message_of(end.failure, shown).c_str(),
          end.failure.tail ? after.c_str() : "");
  }
  if (settings.json) {
    print_record(input, end.from, settings.stream.to, end.outcome, record_of(end.failure));
  }
  count(end.outcome, end.failure.cause);
  return end.outcome;
}

// The encodings of the command line, as iconv takes them; kExitOk, or
// kExitUsage after saying which one iconv does not know (nothing is read).
int settings_of(const Command& command, const Parsed& parsed, Settings& settings) {
  StreamSettings& stream = settings.stream;
  stream.lossy = parsed.has(kLossy);
  stream.verbose = parsed.has(kVerbose);
  stream.to = iconv_name(parsed.has(kTo) ? parsed.value(kTo) : "UTF-8");
  stream.from = parsed.has(kFrom) ? iconv_name(parsed.value(kFrom)) : nullptr;
  stream.ascii_to = writes_ascii(stream.to);
  settings.in_place.break_links = parsed.has(kBreakLinks);
  settings.in_place.keep_timestamps = parsed.has(kPreserveTimestamps);
  settings.json = parsed.has(kJson);
  Conversion check{};
  Unknown unknown{};
  if (!open_conversion(check, stream.from != nullptr ? stream.from : "UTF-8", stream.to, false,
                       unknown)) {
    if (unknown.from && stream.from != nullptr) {
      return usage_error(command, "--from: iconv knows no encoding '%s' (iconv -l lists them)",
                         parsed.value(kFrom));
    }
    return usage_error(command, "--to: iconv knows no encoding '%s' (iconv -l lists them)",
                       parsed.value(kTo));
  }
  close_conversion(check);
  return kExitOk;
}

// The options that go together, and --in-place's FILEs: standard input
// has no place.
int check_options(const Command& command, const Parsed& parsed) {
  const bool in_place = parsed.has(kInPlace);
  if (in_place && parsed.has(kOutput)) {
    return usage_error(command, "--in-place or --output, not both");
  }
  if (parsed.has(kBreakLinks) && !in_place && !parsed.has(kOutput)) {
    return usage_error(command, "--break-links goes with --in-place or --output");
  }
  if (parsed.has(kPreserveTimestamps) && !in_place) {
    return usage_error(command, "--preserve-timestamps goes with --in-place");
  }
  if (parsed.has(kJson) && !in_place && !parsed.has(kOutput)) {
    return usage_error(command,
                       "--json goes with --in-place or --output: the text takes standard output");
  }
  if (!in_place) return kExitOk;
  if (parsed.operands.empty() && !parsed.has(kRecursive)) {
    return usage_error(command, "--in-place needs FILEs: standard input has no place");
  }
  for (const char* operand : parsed.operands) {
    if (strcmp(operand, "-") == 0) {
      return usage_error(command, "--in-place: standard input (\"-\") has no place");
    }
  }
  return kExitOk;
}

int run(const Command& command, const Parsed& parsed) {
  if (parsed.has(kList)) return list_encodings(command, parsed);
  Settings settings{};
  if (const int status = settings_of(command, parsed, settings); status != kExitOk) return status;
  if (const int status = check_options(command, parsed); status != kExitOk) return status;
  RunSettings run{};
  if (const int status = run_settings_of(command, parsed, run); status != kExitOk) return status;
  if (parsed.has(kJson)) run.progress = Progress::never;
  keep_conversions_loaded(settings.stream.to, settings.stream.from);
  const bool in_place = parsed.has(kInPlace);
  // Files are replaced under a lease, whose break the system would tell
  // with SIGIO, which would end the process: its waits are polled instead.
  if (in_place) signal(SIGIO, SIG_IGN);
  Output output{};
  if (!in_place && !open_output(command, parsed.value(kOutput), parsed.has(kBreakLinks), output)) {
    return kExitFailed;
  }
  Job job;
  job.read = [&](Input& input) {
    return convert_input(command, settings, in_place ? nullptr : &output, input) !=
           Outcome::failed;
  };
  job.unread = [&](const Input& input) {
    count_with_words(kFailed);
    if (settings.json) {
      print_record(input, nullptr, settings.stream.to, Outcome::failed,
                   "cannot read: " + unreadable(input));
    }
  };
  job.stop_on_failure = !in_place;
  job.after = in_place ? "" : output.after.c_str();
  job.regular_only = in_place;
  job.text_fd = output.fd;
  job.descriptors_a_file = in_place ? 4 : 1;
  int status = run_inputs(command, parsed.operands, run, job);
  if (const int failure = records_text_error(); failure != 0 && status == kExitOk) {
    error(command, "cannot write %s: %s%s", output.name.c_str(), strerror(failure),
          output.after.c_str());
    status = kExitFailed;
  }
  if (!in_place && !close_output(command, output, status == kExitOk)) {
    if (status == kExitOk) status = kExitFailed;
  }
  say_tally(command);
  return status;
}

constexpr const Option* kOptions[] = {&kFrom,   &kTo,       &kInPlace,   &kBreakLinks,
                                      &kOutput, &kJobs,     &kJson,      &kList,
                                      &kLossy,  &kFollow,   &kPreserveTimestamps,
                                      &kRecursive, &kVerbose, &kProgressOption, &kNoProgress};

constexpr Exit kExits[] = {
    {0, "every file was converted (or was already as it would become, or was passed by)"},
    {1, "a file could not be read or replaced, looks binary, its encoding is a close call or "
        "unknown, or it holds an invalid or unwritable sequence (the byte offset is said): "
        "with one output, it stops there and no later file is converted; with --in-place the "
        "other files are still converted"},
    {2, "the command line was wrong (an encoding iconv does not know); nothing was read"},
    {130, "stopped by SIGINT (128 and the signal's number: 143 SIGTERM, 129 SIGHUP)"},
};

constexpr Example kExamples[] = {
    {"vellora convert book.txt > book.utf8.txt",
     "book.txt's text as UTF-8, its encoding found by the deeper look"},
    {"vellora convert -f GBK -t UTF-16LE notes.txt -o notes.utf16.txt",
     "decode as GBK, write UTF-16LE to a new notes.utf16.txt"},
    {"vellora convert -i -r books/",
     "every file under books/ replaced by its UTF-8 text, many at a time; files already in "
     "UTF-8 or ASCII are left as they are"},
    {"vellora convert -i -r --json books/ | jq -c 'select(.outcome == \"failed\")'",
     "the files that could not be converted, and why"},
    {"vellora convert <(unzip -p books.zip book.txt)", "a stream named, read as cat reads it"},
};

}  // namespace

constexpr Command kConvert = {
    "convert",
    "[OPTION...] [FILE...]",
    {"FILE", Value::file, 0, -1},
    "decode each file as detected, write it as UTF-8",
    R"(Decodes each FILE with its encoding, found by the deeper look of vellora
detect --deep (or given with --from), and writes its text as UTF-8 (or
--to) to standard output, to --output FILE, or with --in-place in the
file's own place, through the C library's iconv(3).

FILE "-" is standard input, and so is no FILE when standard input is not a
terminal; a FIFO or a device named is read as a stream. Several FILEs are
written one after another, each decoded by its own encoding; with -j they
are converted side by side, and the output is the same. An empty input
gives nothing.

A byte-order mark of the input's encoding is dropped (a --to such as UTF-16
that writes its own writes one). When the first 65536 bytes are ASCII only,
the conversion goes on as ASCII, and where the first other byte comes, the
deeper look judges the text from there.

An invalid sequence, a character the target cannot write, or input that
ends inside a sequence stops the file's conversion with its byte offset
(counted from 0) and the bytes on standard error. --lossy replaces them with
U+FFFD instead.

A file is converted only from an encoding the deeper look is sure of, so
that it never writes another text than the file holds: a close call
between two encodings, UTF-16 whose byte orders read alike, text that no
charset here reads as text (UNKNOWN), and a file that looks binary are not
converted, with the candidates named, unless --from is given.

A declaration of the old charset in the text's head (an XML declaration, a
CSS @charset rule, an HTML meta element in the first 1024 bytes, a coding
comment in the first two lines, a vim modeline's fenc= in the first five)
or at its end (an Emacs Local Variables block, a vim modeline in the last
five lines) is written anew with the charset it is converted to; where
that charset does not write ASCII as ASCII (UTF-16), such a file is
refused. A declaration of a charset that reads the bytes as another text
than they are (a UTF-8 text that says gbk) is noted.

One output, iconv's rule: what came before a failure has been written to
standard output, and the output stops there, with exit status 1: no later
file is converted. With --output FILE the whole fails: FILE is left as it
was. What -r finds that looks binary is passed by with a note, not a
failure. A run of several files ends with a line on standard error that
counts what became of them.

In place, each file is its own: a file that fails is left as it was, and
the others are still converted. A file whose text would come out as it is
(ASCII or UTF-8 to UTF-8), and an empty file, are not written at all: the
same inode, the same modification time. The new file has the old one's
mode, owner, group, set-user-ID, set-group-ID and sticky bits, extended
attributes and ACL (--preserve-timestamps: its times too). Refused and left
as they were: a file with more than one name (hard links), unless
--break-links is given; a file whose owner, group or special bits a new file
could not have (another user's; convert it as its owner or as root); a file
another process has open (it would go on writing to the old file); a file
in an append-only or immutable folder; a file another run is converting
(left to that run); and a file that changed while it was converted, five
times over (one that changed once is converted again). What a process that
opened the file just before it was replaced appends to it is carried into
the new file. Until its text is whole the new file is its owner's alone
(mode 0600). A file reached twice (named twice, or under two folders) is
converted once.

SIGINT, SIGTERM and SIGHUP stop the run between files: the files in hand
are finished or left as they were, nothing made for them is left behind,
every line of --json is whole, and the exit status is 128 and the signal's
number. (After SIGKILL, a hidden file .vellora-*.tmp may be left for each
job; the next conversion in that folder removes it, and -r passes such
files by.)

Output for programs. With --in-place or --output, --json writes one object
a line (JSON Lines) for every file, also one that could not be read:

  path     the path (and path_bytes, base64, when it is not UTF-8)
  from     the encoding decoded from, or null where none was chosen
  to       the encoding written
  outcome  converted, unchanged (left as it is), passed_by (found by -r,
           not text) or failed
  error    with failed: why, as standard error says it, without the path)",
    kOptions,
    kExits,
    run,
    kExamples};

}  // namespace vellora::tool
