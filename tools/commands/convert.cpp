// vellora convert: a file's text, decoded with its detected (or given)
// encoding, written as UTF-8 (or another charset) through iconv(3): to one
// output for all files (standard output, or -o FILE replaced whole), or
// with --in-place into each file's own place.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/file_replace.h"
#include "tools/cli/escape.h"
#include "tools/cli/parse.h"
#include "tools/cli/records.h"
#include "tools/cli/say.h"
#include "tools/commands/commands.h"
#include "tools/commands/encodings.h"
#include "tools/commands/inputs.h"
#include "tools/commands/whole.h"
#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"
#include "tools/judge/transcode.h"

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
constexpr Option kBreakLinks = {
    0, "--break-links", nullptr, Value::none,
    "with --in-place, also replace a FILE that has more than one name (hard links); its "
    "other names then keep the old text"};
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

struct Settings {
  const char* from;  // null: detected, file by file
  const char* to;
  bool lossy;
  bool verbose;
  bool break_links;
  bool json;
};

// A file converted in place: the new text goes to a new file only from the
// first byte where it differs from the file's own, so that a file already
// in its target form is never written.
struct InPlace {
  Input& input;
  file_replace::NewFile file;
  bool begun;                 // the new file is open, and holds all text so far
  unsigned long long same;    // before that: the text so far is the file's first same bytes
  std::vector<uint8_t> read;  // the file's bytes to compare with
};

// The input as it is read: up to kDeepSize bytes at a time.
struct Window {
  std::vector<uint8_t> bytes;
  size_t have;    // bytes read into it
  size_t start;   // the first of them not yet converted
  bool at_end;    // nothing of the input follows them
};

// One input's conversion as it goes.
struct Converting {
  const Command& command;
  const Settings& settings;
  InPlace* in_place;       // null: the text goes to the run's output
  const char* sink_name;   // for messages: "standard output"
  const std::string path;  // as messages name it
  const char* after;       // what messages add after a failure
  const char* from;
  const char* found_how;   // how the deeper look found from; null when it was given
  Conversion conversion;
  bool ascii_prefix;       // only ASCII so far; where it ends, the encoding is judged anew
  unsigned long long read_total;  // bytes read from the input
};

enum class Converted { done, empty, failed };
enum class Outcome { converted, unchanged, failed };

std::string hex_bytes(const Stop& stop) {
  std::string out;
  for (size_t i = 0; i < stop.byte_count; ++i) {
    char hex[8];
    snprintf(hex, sizeof hex, "%s0x%02x", i == 0 ? "" : " ", stop.bytes[i]);
    out += hex;
  }
  return out;
}

void say_stop(const Converting& job, const Stop& stop) {
  const char* p = job.path.c_str();
  const auto at = stop.offset;
  switch (stop.fault) {
    case Fault::invalid:
      error(job.command, "%s: at byte offset %llu: %s is not valid %s%s", p, at,
            hex_bytes(stop).c_str(), job.from, job.after);
      break;
    case Fault::unrepresentable:
      error(job.command, "%s: at byte offset %llu: U+%04X has no %s form%s", p, at,
            static_cast<unsigned>(stop.code_point), job.settings.to, job.after);
      break;
    case Fault::truncated:
      error(job.command, "%s: at byte offset %llu: the input ends inside a %s sequence (%s)%s", p,
            at, job.from, hex_bytes(stop).c_str(), job.after);
      break;
    case Fault::none:
      break;
  }
}

// How many of the bytes are the file's own from offset same on.
size_t same_length(InPlace& place, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t want = std::min(size - done, place.read.size());
    const size_t got = file_io::read_full(place.input.fd, place.read.data(), want,
                                          static_cast<off_t>(place.same + done));
    size_t i = 0;
    while (i < got && place.read[i] == bytes[done + i]) ++i;
    done += i;
    if (i < want) break;
  }
  return done;
}

// The text differs from the file: the new file is opened and given the
// file's first same bytes, the text so far. False after saying why not.
bool begin_new_file(Converting& job) {
  InPlace& place = *job.in_place;
  const char* p = job.path.c_str();
  const auto names = static_cast<unsigned long long>(place.input.facts.st_nlink);
  if (names > 1 && !job.settings.break_links) {
    error(job.command,
          "%s has %llu names (hard links): replacing it would leave the other names with the "
          "old text (--break-links replaces it anyway)%s",
          p, names, job.after);
    return false;
  }
  if (!file_replace::begin(place.input.path.c_str(), place.file)) {
    error(job.command, "cannot replace %s: %s%s", p, strerror(errno), job.after);
    return false;
  }
  place.begun = true;
  for (unsigned long long at = 0; at < place.same;) {
    const size_t want =
        static_cast<size_t>(std::min<unsigned long long>(place.same - at, place.read.size()));
    errno = 0;
    const size_t got =
        file_io::read_full(place.input.fd, place.read.data(), want, static_cast<off_t>(at));
    if (got < want) {
      error(job.command, "cannot read %s: %s%s", p, strerror(errno != 0 ? errno : EIO),
            job.after);
      return false;
    }
    if (const int failure = write_whole(place.file.fd, place.read.data(), got); failure != 0) {
      error(job.command, "cannot write the new %s: %s%s", p, strerror(failure), job.after);
      return false;
    }
    at += got;
  }
  return true;
}

// Text, to where it goes. False after saying why it could not go there.
bool put(Converting& job, const uint8_t* bytes, size_t size) {
  if (job.in_place == nullptr) {
    if (const int failure = write_text(bytes, size); failure != 0) {
      error(job.command, "cannot write %s: %s%s", job.sink_name, strerror(failure), job.after);
      return false;
    }
    return true;
  }
  InPlace& place = *job.in_place;
  if (!place.begun) {
    const size_t same = same_length(place, bytes, size);
    place.same += same;
    if (same == size) return true;
    if (!begin_new_file(job)) return false;
    bytes += same;
    size -= same;
  }
  if (const int failure = write_whole(place.file.fd, bytes, size); failure != 0) {
    error(job.command, "cannot write the new %s: %s%s", job.path.c_str(), strerror(failure),
          job.after);
    return false;
  }
  return true;
}

// Moves what is not yet converted to the window's start and reads on.
// False after saying why the read failed.
bool read_on(Converting& job, Input& input, Window& window, bool failure_is_error) {
  memmove(window.bytes.data(), window.bytes.data() + window.start, window.have - window.start);
  window.have -= window.start;
  window.start = 0;
  if (window.at_end) return true;
  int failure = 0;
  const size_t got = read_start(input.fd, window.bytes.data() + window.have,
                                window.bytes.size() - window.have, failure);
  if (got == 0 && failure != 0 && failure_is_error) {
    error(job.command, "cannot read %s: %s%s", job.path.c_str(), strerror(failure), job.after);
    return false;
  }
  window.have += got;
  job.read_total += got;
  window.at_end = window.have < window.bytes.size();
  return true;
}

// A text is converted only from an encoding the deeper look is sure of: a
// close call converted would as likely give another text than the file
// holds, with nothing to say so. False after saying why not.
bool judged_surely(const Converting& job, const Deep& deep) {
  const char* p = job.path.c_str();
  if (deep.charset == &kUnknown) {
    error(job.command,
          "%s: not converted: none of the charsets here reads it as text (--from ENC converts "
          "it)%s",
          p, job.after);
    return false;
  }
  if (deep.close && deep.runner_up != nullptr) {
    error(job.command,
          "%s: not converted: a close call between %s and %s (--from %s or --from %s converts "
          "it)%s",
          p, deep.charset->charset, deep.runner_up->charset, deep.charset->charset,
          deep.runner_up->charset, job.after);
    return false;
  }
  if (deep.close) {
    error(job.command,
          "%s: not converted: it reads as %s on a few characters only (--from %s converts it)%s",
          p, deep.charset->charset, deep.charset->charset, job.after);
    return false;
  }
  if (deep.byte_order) {
    error(job.command,
          "%s: not converted: UTF-16 whose bytes read as text in both byte orders (--from "
          "UTF-16LE or --from UTF-16BE converts it)%s",
          p, job.after);
    return false;
  }
  return true;
}

// The encoding to decode with: the given one, or the deeper look's.
Converted choose_from(Converting& job, const Input& input, const Window& window) {
  if (job.settings.from != nullptr) {
    job.from = job.settings.from;
    return Converted::done;
  }
  const Deep deep = deep_judge(window.bytes.data(), window.have,
                               more_follows(input, window.have, window.bytes.size()));
  if (deep.charset == &kBinary) {
    error(job.command, "%s looks binary, not text: not converted (--from ENC converts it anyway)%s",
          job.path.c_str(), job.after);
    return Converted::failed;
  }
  if (deep.charset == &kEmpty) {
    if (job.settings.verbose) error(job.command, "%s: empty, nothing to convert", job.path.c_str());
    return Converted::empty;
  }
  if (!judged_surely(job, deep)) return Converted::failed;
  job.from = deep.charset->charset;
  job.found_how = how_name(deep.how);
  job.ascii_prefix = deep.charset == &kAscii && deep.ascii_only;
  return Converted::done;
}

// The ASCII has ended at the window's start: the deeper look judges the
// text from there, and a conversion from that encoding goes on where
// ASCII's stopped (ASCII reads the same in every encoding it can be). False
// when it finds none to go on with.
bool switch_after_ascii(Converting& job, const Window& window) {
  const Deep later = deep_judge(window.bytes.data(), window.have, !window.at_end);
  const Charset* found = later.charset;
  // ASCII reads the same only in a charset of bytes, not in UTF-16.
  const bool bytewise = later.how == How::utf8 ||
                        (later.how == How::text && found != &kUtf16le && found != &kUtf16be);
  if (!bytewise || later.close || later.unclean) return false;
  Conversion next{};
  Unknown unknown{};
  if (!open_conversion(next, found->charset, job.settings.to, job.settings.lossy, unknown)) {
    return false;
  }
  // Primed with a line feed whose output is dropped, so that a target's
  // opening mark is not written twice.
  std::string primed;
  size_t taken = 0;
  Stop ignored{};
  const uint8_t line_feed = '\n';
  convert(next, &line_feed, 1, false, primed, taken, ignored);
  next.offset = job.conversion.offset;
  close_conversion(job.conversion);
  job.conversion = next;
  job.from = found->charset;
  job.ascii_prefix = false;
  if (job.settings.verbose) {
    error(job.command, "%s: ASCII up to byte offset %llu, then %s", job.path.c_str(),
          job.conversion.offset, job.from);
  }
  return true;
}

// Converts the window, and the rest of the input after it, to the sink.
bool pump(Converting& job, Input& input, Window& window) {
  std::string out;
  for (;;) {
    size_t consumed = 0;
    Stop stop{};
    out.clear();
    const bool converted = convert(job.conversion, window.bytes.data() + window.start,
                                   window.have - window.start, window.at_end, out, consumed, stop);
    if (!put(job, reinterpret_cast<const uint8_t*>(out.data()), out.size())) return false;
    window.start += consumed;
    if (!converted) {
      if (job.ascii_prefix && stop.fault == Fault::invalid && read_on(job, input, window, false) &&
          switch_after_ascii(job, window)) {
        continue;
      }
      say_stop(job, stop);
      return false;
    }
    if (window.at_end) return true;
    if (!read_on(job, input, window, true)) return false;
  }
}

// One input converted to the job's sink; failed after saying what went wrong.
Converted convert_one(Converting& job, Input& input) {
  const Command& command = job.command;
  const Settings& settings = job.settings;
  Window window{std::vector<uint8_t>(kDeepSize), 0, 0, false};
  int failure = 0;
  window.have = read_start(input.fd, window.bytes.data(), window.bytes.size(), failure);
  job.read_total = window.have;
  if (window.have == 0 && failure != 0) {
    error(command, "cannot read %s: %s%s", job.path.c_str(), strerror(failure), job.after);
    return Converted::failed;
  }
  window.at_end = window.have < window.bytes.size();
  if (const Converted chosen = choose_from(job, input, window); chosen != Converted::done) {
    return chosen;
  }
  // Past an ASCII head the first other byte is where the text's encoding
  // shows, not a sequence to replace: --lossy starts with that encoding.
  Unknown unknown{};
  const bool lossy = settings.lossy && !job.ascii_prefix;
  if (!open_conversion(job.conversion, job.from, settings.to, lossy, unknown)) {
    error(command, "%s: iconv cannot convert from %s to %s%s", job.path.c_str(), job.from,
          settings.to, job.after);
    return Converted::failed;
  }
  if (settings.verbose && job.found_how == nullptr) {
    error(command, "%s: from %s (given) to %s", job.path.c_str(), job.from, settings.to);
  } else if (settings.verbose) {
    error(command, "%s: from %s (the deeper look: %s) to %s", job.path.c_str(), job.from,
          job.found_how, settings.to);
  }
  // The input's own byte-order mark is no text; offsets still count it.
  window.start = mark_length(job.from, window.bytes.data(), window.have);
  job.conversion.offset = window.start;
  const bool ok = pump(job, input, window);
  if (ok && job.conversion.replaced > 0) {
    error(command, "%s: %llu invalid or unwritable sequence%s replaced", job.path.c_str(),
          job.conversion.replaced, job.conversion.replaced == 1 ? "" : "s");
  }
  close_conversion(job.conversion);
  return ok ? Converted::done : Converted::failed;
}

// The new file takes the file's place, if the file is still as it was
// read. False after saying why not.
bool place_new_file(Converting& job) {
  namespace replace = file_replace;
  InPlace& place = *job.in_place;
  const char* p = job.path.c_str();
  switch (replace::finish(place.file, &place.input.facts)) {
    case replace::Finish::done:
      return true;
    case replace::Finish::changed:
      error(job.command, "%s changed while converting: it is left as it is (convert it again)", p);
      return false;
    case replace::Finish::not_synced:
    case replace::Finish::not_placed:
      error(job.command, "cannot replace %s: %s%s", p, strerror(errno), job.after);
      return false;
    case replace::Finish::placed_not_synced:
      error(job.command, "%s is replaced, but its directory could not be synced: %s", p,
            strerror(errno));
      return false;
  }
  return false;
}

// One file converted into a new file that takes its place only when the
// whole of it is written and synced, and only when its text differs from
// the file's; on any failure the file is left as it was.
Outcome convert_in_place(Converting& job) {
  InPlace& place = *job.in_place;
  const Converted converted = convert_one(job, place.input);
  bool placed = converted != Converted::failed;
  if (placed && !place.begun && place.same == job.read_total) {
    if (job.settings.verbose && converted == Converted::done) {
      error(job.command, "%s: already %s, left as it is", job.path.c_str(), job.settings.to);
    }
    return Outcome::unchanged;  // an empty file too: there is nothing to write
  }
  // The text is the file's start alone (the file ends in bytes that give
  // no text): it is a text of its own all the same.
  if (placed && !place.begun) placed = begin_new_file(job);
  if (!placed) {
    if (place.begun) file_replace::abandon(place.file);
    return Outcome::failed;
  }
  return place_new_file(job) ? Outcome::converted : Outcome::failed;
}

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::converted:
      return "converted";
    case Outcome::unchanged:
      return "unchanged";
    case Outcome::failed:
      return "failed";
  }
  return "failed";
}

// The words of a failure for its record: the message without the path
// before it and without what it says after.
std::string reason_of(std::string words, const std::string& path, const char* after) {
  const size_t after_length = strlen(after);
  if (words.size() >= after_length &&
      words.compare(words.size() - after_length, after_length, after) == 0) {
    words.resize(words.size() - after_length);
  }
  if (words.compare(0, path.size() + 2, path + ": ") == 0) return words.substr(path.size() + 2);
  if (words.compare(0, path.size() + 1, path + " ") == 0) return words.substr(path.size() + 1);
  return words;
}

// The JSON record of one input.
void print_record(const Input& input, const char* from, const char* to, Outcome outcome,
                  const std::string& reason) {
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
    json_string(out, reason);
  }
  out += "}\n";
  print("%s", out.c_str());
}

// Where the run's text goes.
struct Output {
  const char* name;  // for messages: "standard output", or FILE as shown
  std::string after;
  bool replaced;     // -o FILE, through a new file
  file_replace::NewFile file;
  int fd;
};

Outcome convert_input(const Command& command, const Settings& settings, const Output* output,
                      Input& input) {
  const std::string path = shown_name(input);
  std::string after = output != nullptr ? output->after : "; " + shown_path(input.path) + " is left as it was";
  std::string reason;
  if (settings.json) keep_last_error(&reason);
  InPlace place{input, {}, false, 0, {}};
  Converting job{command, settings, output != nullptr ? nullptr : &place,
                 output != nullptr ? output->name : nullptr, path, after.c_str(), nullptr,
                 nullptr, {}, false, 0};
  Outcome outcome = Outcome::failed;
  if (output != nullptr) {
    outcome = convert_one(job, input) == Converted::failed ? Outcome::failed : Outcome::converted;
  } else {
    place.read.resize(kDeepSize);
    outcome = convert_in_place(job);
  }
  keep_last_error(nullptr);
  if (settings.json) {
    print_record(input, job.from, settings.to, outcome, reason_of(reason, path, after.c_str()));
  }
  return outcome;
}

// The encodings of the command line, as iconv takes them; kExitOk, or
// kExitUsage after saying which one iconv does not know (nothing is read).
int settings_of(const Command& command, const Parsed& parsed, Settings& settings) {
  settings.lossy = parsed.has(kLossy);
  settings.verbose = parsed.has(kVerbose);
  settings.break_links = parsed.has(kBreakLinks);
  settings.json = parsed.has(kJson);
  settings.to = iconv_name(parsed.has(kTo) ? parsed.value(kTo) : "UTF-8");
  if (parsed.has(kFrom)) settings.from = iconv_name(parsed.value(kFrom));
  Conversion check{};
  Unknown unknown{};
  if (!open_conversion(check, settings.from != nullptr ? settings.from : "UTF-8", settings.to,
                       false, unknown)) {
    if (unknown.from && settings.from != nullptr) {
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
  if (parsed.has(kBreakLinks) && !in_place) {
    return usage_error(command, "--break-links goes with --in-place");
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

// -o FILE: a new file to take FILE's place, or a FIFO or device written
// to as it is. False after saying why it cannot be written.
bool open_output(const Command& command, const char* path, Output& output) {
  struct stat facts {};
  if (stat(path, &facts) == 0 && (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode))) {
    output.fd = file_io::open_retrying(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (output.fd >= 0) return true;
  } else if (file_replace::begin(path, output.file)) {
    output.replaced = true;
    output.fd = output.file.fd;
    output.after = "; " + std::string(output.name) + " is left as it was";
    return true;
  }
  error(command, "cannot write %s: %s", output.name, strerror(errno));
  return false;
}

// The run's text is all there, or a file failed: -o FILE takes its place,
// or is dropped. False after saying what failed.
bool close_output(const Command& command, Output& output, bool ok) {
  if (!output.replaced) {
    if (output.fd != STDOUT_FILENO) close(output.fd);
    return ok;
  }
  if (!ok) {
    file_replace::abandon(output.file);
    return false;
  }
  const file_replace::Finish finished = file_replace::finish(output.file);
  if (finished == file_replace::Finish::done) return true;
  if (finished == file_replace::Finish::placed_not_synced) {
    error(command, "%s is written, but its directory could not be synced: %s", output.name,
          strerror(errno));
  } else {
    error(command, "cannot write %s: %s%s", output.name, strerror(errno), output.after.c_str());
  }
  return false;
}

int run(const Command& command, const Parsed& parsed) {
  if (parsed.has(kList)) return list_encodings(command, parsed);
  Settings settings{};
  if (const int status = settings_of(command, parsed, settings); status != kExitOk) return status;
  if (const int status = check_options(command, parsed); status != kExitOk) return status;
  Walk walk{};
  if (const int status = walk_of(command, parsed, walk); status != kExitOk) return status;
  keep_conversions_loaded(settings.to, settings.from);
  const bool in_place = parsed.has(kInPlace);
  const char* output_path = parsed.value(kOutput);
  const std::string output_name = output_path != nullptr ? shown_path(output_path) : "";
  Output output{"standard output", "; the output stops there", false, {}, STDOUT_FILENO};
  if (output_path != nullptr && strcmp(output_path, "-") != 0) {
    output.name = output_name.c_str();
    if (!open_output(command, output_path, output)) return kExitFailed;
  }
  Job job;
  job.read = [&](Input& input) {
    return convert_input(command, settings, in_place ? nullptr : &output, input) !=
           Outcome::failed;
  };
  if (settings.json) {
    job.unread = [&](const Input& input) {
      print_record(input, nullptr, settings.to, Outcome::failed, "cannot read: " + unreadable(input));
    };
  }
  job.stop_on_failure = !in_place;
  job.after = in_place ? "" : output.after.c_str();
  job.regular_only = in_place;
  job.text_fd = output.fd;
  int status = each_input(command, parsed.operands, walk, job);
  if (const int failure = records_text_error(); failure != 0 && status == kExitOk) {
    error(command, "cannot write %s: %s%s", output.name, strerror(failure), output.after.c_str());
    status = kExitFailed;
  }
  if (!in_place && !close_output(command, output, status == kExitOk)) {
    if (status == kExitOk) status = kExitFailed;
  }
  return status;
}

constexpr const Option* kOptions[] = {&kFrom,      &kTo,     &kInPlace, &kBreakLinks,
                                      &kOutput,    &kJobs,   &kJson,    &kList,
                                      &kLossy,     &kFollow, &kRecursive, &kVerbose};

constexpr Exit kExits[] = {
    {0, "every file was converted (or was already as it would become)"},
    {1, "a file could not be read or replaced, looks binary, its encoding is a close call or "
        "unknown, or it holds an invalid or unwritable sequence (the byte offset is said): "
        "with one output, it stops there and no later file is converted; with --in-place the "
        "other files are still converted"},
    {2, "the command line was wrong (an encoding iconv does not know); nothing was read"},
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

One output, iconv's rule: what came before a failure has been written to
standard output, and the output stops there, with exit status 1: no later
file is converted. With --output FILE the whole fails: FILE is left as it
was. With --in-place each file is its own: a file that fails is left as it
was, and the others are still converted. A file whose text would come out
as it is (ASCII or UTF-8 to UTF-8), and an empty file, are not written at
all: the same inode, the same modification time. A file with more than one
name (hard links) is refused unless --break-links is given; a file changed
while it was converted is left as it is. (A writer that keeps the file open
across the replacement writes to the old file; no replacement by rename can
see that.)

Output for programs. With --in-place or --output, --json writes one object
a line (JSON Lines) for every file, also one that could not be read:

  path     the path (and path_bytes, base64, when it is not UTF-8)
  from     the encoding decoded from, or null where none was chosen
  to       the encoding written
  outcome  converted, unchanged (left as it is) or failed
  error    with failed: why, as standard error says it)",
    kOptions,
    kExits,
    run,
    kExamples};

}  // namespace vellora::tool
