// vellora convert: a file's text, decoded with its detected (or given)
// encoding, written as UTF-8 (or another charset) through iconv(3): to one
// output for all files (standard output, or -o FILE replaced whole), or
// with --in-place into each file's own place. The options and their checks
// are here; the conversion as it reads is convert/stream.h, where its text
// goes convert/output.h and convert/in_place.h.
#include <signal.h>
#include <string.h>

#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/commands/encodings.h"
#include "tools/convert/file.h"
#include "tools/convert/tally.h"
#include "tools/judge/charsets.h"
#include "tools/judge/transcode.h"
#include "tools/run/records.h"
#include "tools/run/run.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

// Without it stream.from stays null, which stands for "detect each file's encoding" from
// settings_of onwards.
constexpr Option kFrom = {
    'f', "--from", "ENC", Value::encoding,
    "decode with ENC, any name iconv knows (iconv -l), instead of the detected encoding; the "
    "library's names (GBK, UNICODE, UTF8, BIG5, UNICODE_BE) mean what they mean there"};
// The UTF-8 default is not held here but in settings_of, so this help text and that line must
// change together.
constexpr Option kTo = {'t', "--to", "ENC", Value::encoding, "write ENC instead of UTF-8"};
// Beyond the choice of target, this switches how run behaves: no shared output is opened, SIGIO is
// ignored, just regular files are taken, and a failed file does not stop the others.
constexpr Option kInPlace = {
    'i', "--in-place", nullptr, Value::none,
    "replace each FILE with its converted text instead of writing it to standard output: "
    "the new text goes to a new file beside it, which takes its place, with its mode, only "
    "once it is whole and synced, and only while FILE is still as it was read; on any error "
    "FILE is left as it was. A FILE whose text is already what it would become (ASCII or "
    "UTF-8 to UTF-8) is left as it is, untouched"};
// Tied to --in-place alone: check_options refuses it with --output, unlike --break-links.
constexpr Option kPreserveTimestamps = {
    'p', "--preserve-timestamps", nullptr, Value::none,
    "with --in-place, give each replaced FILE the access and modification times it had"};
// Takes two ways to where it acts: through settings.in_place.break_links for --in-place, and as an
// argument of open_output for --output. A change to its meaning has to cover both. The 0 stands
// where the other options have their short letter.
constexpr Option kBreakLinks = {
    0, "--break-links", nullptr, Value::none,
    "with --in-place or --output, also replace a FILE that has more than one name (hard "
    "links); its other names then keep the old text"};
constexpr Option kOutput = {
    'o', "--output", "FILE", Value::file,
    "write the text of every input to FILE instead of standard output, one after another: "
    "to a new file that takes FILE's place once the whole is written and synced; on any "
    "error FILE is left as it was (a FIFO or device FILE is written to as it is)"};
// Also turns the progress display off in run, whatever the progress options asked for.
constexpr Option kJson = {
    0, "--json", nullptr, Value::none,
    "with --in-place or --output, one JSON object a file on standard output (see Output for "
    "programs)"};
// Like --verbose it goes with either kind of output, so check_options has no rule for it.
constexpr Option kLossy = {
    0, "--lossy", nullptr, Value::none,
    "replace each invalid sequence, and each character ENC cannot write, with U+FFFD (or ? "
    "where the target has no U+FFFD) instead of stopping; standard error says how many"};
constexpr Option kVerbose = {
    'v', "--verbose", nullptr, Value::none,
    "say on standard error what each file was converted from, and how that was found, and "
    "which files were left as they are"};

// The encodings of the command line, as iconv takes them; kExitOk, or
// kExitUsage after saying which one iconv does not know (nothing is read).
int settings_of(const Command& command, const Parsed& parsed, ConvertSettings& settings) {
  StreamSettings& stream = settings.stream;
  stream.lossy = parsed.has(kLossy);
  stream.verbose = parsed.has(kVerbose);
  // The name is translated before it is used, so the trial below, writes_ascii and the tally all
  // work with the name iconv takes, while the error messages quote what the user typed.
  stream.to = iconv_name(parsed.has(kTo) ? parsed.value(kTo) : "UTF-8");
  // Null means that no encoding was given; the trial below and keep_conversions_loaded have to
  // allow for it.
  stream.from = parsed.has(kFrom) ? iconv_name(parsed.value(kFrom)) : nullptr;
  stream.ascii_to = writes_ascii(stream.to);
  settings.in_place.break_links = parsed.has(kBreakLinks);
  settings.in_place.keep_timestamps = parsed.has(kPreserveTimestamps);
  settings.json = parsed.has(kJson);
  Conversion check{};
  Unknown unknown{};
  // Opens a conversion as a trial, so that an unknown name is a usage error before any input is
  // read or output opened. With no --from there is no source to test yet: UTF-8 takes its place,
  // and the trial is then about the target.
  if (!open_conversion(check, stream.from != nullptr ? stream.from : "UTF-8", stream.to, false,
                       unknown)) {
    // The source is blamed just when the user gave one; a trial from the UTF-8 put in its place
    // must not be reported as a bad --from.
    if (unknown.from && stream.from != nullptr) {
      return usage_error(command, "--from: iconv knows no encoding '%s' (iconv -l lists them)",
                         parsed.value(kFrom));
    }
    return usage_error(command, "--to: iconv knows no encoding '%s' (iconv -l lists them)",
                       parsed.value(kTo));
  }
  // The trial has served its purpose: settings keep the names, not the open conversion.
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
  // Both kinds of replacement can meet a file with several names. Text on standard output replaces
  // nothing, so the option would have no effect there and is refused rather than ignored.
  if (parsed.has(kBreakLinks) && !in_place && !parsed.has(kOutput)) {
    return usage_error(command, "--break-links goes with --in-place or --output");
  }
  if (parsed.has(kPreserveTimestamps) && !in_place) {
    return usage_error(command, "--preserve-timestamps goes with --in-place");
  }
  // Records and converted text would mix on standard output. With --output or --in-place the text
  // goes elsewhere and leaves it free for the records.
  if (parsed.has(kJson) && !in_place && !parsed.has(kOutput)) {
    return usage_error(command,
                       "--json goes with --in-place or --output: the text takes standard output");
  }
  // What follows concerns --in-place operands alone; for one output, no FILE and "-" are both
  // acceptable here.
  if (!in_place) return kExitOk;
  // With -r an empty operand list passes this check, so what is then walked is not decided here.
  if (parsed.operands.empty() && !parsed.has(kRecursive)) {
    return usage_error(command, "--in-place needs FILEs: standard input has no place");
  }
  for (const char* operand : parsed.operands) {
    // Compares the whole operand, so a file really named "-" can still be converted in place as
    // "./-".
    if (strcmp(operand, "-") == 0) {
      return usage_error(command, "--in-place: standard input (\"-\") has no place");
    }
  }
  return kExitOk;
}

// Everything that can be a usage error is checked first, then the output is opened, then the
// inputs are run, and last the output is closed and the tally ended. Keeping the checks ahead of
// open_output means that a wrong command line never touches the output file.
int run(const Command& command, const Parsed& parsed) {
  // Answers before the other options are checked, so --list together with, say, --json alone is
  // not refused by check_options.
  if (parsed.has(kList)) return list_encodings(command, parsed);
  ConvertSettings settings{};
  // An unknown encoding is reported before a bad combination of options: "-t nosuch -i -o x"
  // complains about --to.
  if (const int status = settings_of(command, parsed, settings); status != kExitOk) return status;
  if (const int status = check_options(command, parsed); status != kExitOk) return status;
  RunSettings run{};
  if (const int status = run_settings_of(command, parsed, run); status != kExitOk) return status;
  // Set after run_settings_of has filled run, so that it has the last word over the progress
  // options.
  if (parsed.has(kJson)) run.progress = Progress::never;
  keep_conversions_loaded(settings.stream.to, settings.stream.from);
  const bool in_place = parsed.has(kInPlace);
  // Files are replaced under a lease, whose break the system would tell
  // with SIGIO, which would end the process: its waits are polled instead.
  if (in_place) signal(SIGIO, SIG_IGN);
  Output output{};
  // parsed.value(kOutput) is null without --output, and open_output is still called: it prepares
  // standard output as well as a named FILE. With --in-place nothing is opened and output keeps
  // its initial values.
  if (!in_place && !open_output(command, parsed.value(kOutput), parsed.has(kBreakLinks), output)) {
    return kExitFailed;
  }
  // The null is how convert_file and unread_file learn that there is no shared output and each
  // file goes to its own place.
  const Output* one_output = in_place ? nullptr : &output;
  // One for the whole run, shared by all files through settings. It lives on this stack frame, so
  // it must not be moved into a scope that ends before run_inputs returns.
  Taken taken;
  settings.in_place.taken = &taken;
  // Told whether there is one output, because then a later failure can still throw away text
  // already counted as converted, whereas a file replaced in place is settled at once.
  Tally tally{settings.json, settings.stream.to, !in_place};
  Job job;
  // The callbacks hold references to settings, tally and one_output, locals of this function, so
  // job must not be used after run returns. With -j files are converted side by side, so anything
  // added here that changes shared state needs its own protection.
  job.read = [&](Input& input, const Say& say) {
    const Converted converted = convert_file(say, settings, one_output, input);
    tally_add(tally, say, input, converted);
    // False marks a failure. Converted, unchanged and passed by all count as success: a binary
    // found by -r gives true, and a run with nothing worse still exits with 0.
    return converted.outcome != Outcome::refused && converted.outcome != Outcome::failed;
  };
  // An input that could not be read never reaches read, yet it is tallied here, so that it has its
  // --json object and its place in the final count.
  job.unread = [&](const Unreadable& input, const Say& say) {
    tally_add(tally, say, input, unread_file(say, one_output, input));
  };
  // One output must not go on past a failed file, or later texts would follow a gap. In place the
  // files are independent, so the rest are still converted.
  job.stop_on_failure = !in_place;
  job.after = in_place ? "" : output.after.c_str();
  // A FIFO or a device can be read as a stream into one output, but it has no contents that a new
  // file could replace.
  job.regular_only = in_place;
  job.text_fd = output.fd;
  job.descriptors_a_file = in_place ? 4 : 1;
  const Ran ran = run_inputs(command, parsed.operands, run, job);
  int status = ran.status;
  // A file can be converted without error and its text still fail to be written. That raises 0 to
  // a failure but leaves another status alone: 130 after SIGINT stays 130.
  if (ran.records.text_error != 0 && status == kExitOk) status = kExitFailed;
  // Each file has already been put in its place or left as it was, so there is no output to close
  // and no text that could still be thrown away.
  if (in_place) {
    tally_end(tally, command, nullptr, {ran.records, false});
    return status;
  }
  // The last argument decides whether the new text is kept, so status must already include the
  // write error from above: after a failed write it is false, and an --output FILE stays as it
  // was.
  const bool kept = close_output(command, output, status == kExitOk);
  // Closing can itself fail, after every file was converted; that too must not exit with 0. An
  // earlier failure or signal status is kept.
  if (!kept && status == kExitOk) status = kExitFailed;
  // Must come after close_output, since the outcome depends on it. The last flag is true when the
  // output was to replace a FILE and was not kept, so texts counted as converted are lost. Text
  // already sent to standard output cannot be taken back, so its files keep their outcomes.
  tally_end(tally, command, &output, {ran.records, !kept && output.replaced});
  return status;
}

// Parsed::has and value abort for an option that is not in this table, so each one that run and
// its helpers ask for must be listed, the shared ones included. Without kRecursive, for example, a
// plain "vellora convert -i" would abort in check_options instead of giving its usage error.
constexpr const Option* kOptions[] = {&kFrom,   &kTo,       &kInPlace,   &kBreakLinks,
                                      &kOutput, &kJobs,     &kJson,      &kList,
                                      &kLossy,  &kFollow,   &kPreserveTimestamps,
                                      &kRecursive, &kVerbose, &kProgressOption, &kNoProgress};

// These are words for the help: run takes its statuses from the kExit constants and from
// run_inputs, not from here, so a change of status has to be made in both places.
constexpr Exit kExits[] = {
    {0, "every file was converted, unchanged or passed by"},
    {1, "a file was refused or failed (it could not be read or replaced, looks binary, its "
        "encoding is a close call or unknown, or it holds an invalid or unwritable sequence: "
        "the byte offset is said): with one output, it stops there and no later file is "
        "converted; with --in-place the other files are still converted"},
    {2, "the command line was wrong (an encoding iconv does not know); nothing was read"},
    {130, "stopped by SIGINT (128 and the signal's number: 143 SIGTERM, 129 SIGHUP)"},
};

// The jq filter works because just refused and failed objects carry an error. The last example
// needs a shell with process substitution, which passes a stream under a path name.
constexpr Example kExamples[] = {
    {"vellora convert book.txt > book.utf8.txt",
     "book.txt's text as UTF-8, its encoding found by the deeper look"},
    {"vellora convert -f GBK -t UTF-16LE notes.txt -o notes.utf16.txt",
     "decode as GBK, write UTF-16LE to a new notes.utf16.txt"},
    {"vellora convert -i -r books/",
     "every file under books/ replaced by its UTF-8 text, many at a time; files already in "
     "UTF-8 or ASCII are left as they are"},
    {"vellora convert -i -r --json books/ | jq -c 'select(.error)'",
     "the files that were refused or failed, and why"},
    {"vellora convert <(unzip -p books.zip book.txt)", "a stream named, read as cat reads it"},
};

}  // namespace

// commands.h declares this extern, which gives the constexpr object external linkage; without that
// include it would be private to this unit and find no match elsewhere. The operand bounds let
// FILE be absent or repeated, so the stricter rule for --in-place is in check_options. In the
// description, a blank line parts paragraphs and a line that starts with two spaces is kept as it
// is, while others are refilled: the tables of outcomes and fields need their indent, or they
// would run together as prose.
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

What became of each file is one of five words, the same on standard
error (a file passed by, refused or failed is said after its word:
"refused: FILE: not converted: ..."), in --json and in the line that ends
a run:

  converted  its text was written, to the output or in its own place
  unchanged  in place, its text is already what it would become (or it
             is empty): not written at all
  passed by  found by -r and not text: left alone, no failure
  refused    not converted because the tool would not: it is not sure of
             the encoding, the file looks binary, or it is not the tool's
             to read or replace (not a regular file, more names, another
             user's, open elsewhere, changed)
  failed     a read or write failed, a sequence is invalid or unwritable,
             or with one output FILE a later failure threw its text away

Output for programs. With --in-place or --output, --json writes one object
a line (JSON Lines) for every file, also one that could not be read, in
the order of the files (to one output, once the run is over, when what
became of each text is known):

  path     the path (and path_bytes, base64, when it is not UTF-8)
  from     the encoding decoded from, or null where none was chosen
  to       the encoding written
  outcome  converted, unchanged, passed_by, refused or failed
  error    with refused and failed: why, as standard error says it,
           without the path

Counted by outcome, the records make the line that ends the run.)",
    kOptions,
    kExits,
    run,
    kExamples};

}  // namespace vellora::tool
