// vellora convert: a file's text, decoded with its detected (or given)
// encoding, written as UTF-8 (or another charset) through iconv(3).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/file_replace.h"
#include "tools/cli/escape.h"
#include "tools/cli/parse.h"
#include "tools/cli/say.h"
#include "tools/commands/commands.h"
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
    "once it is whole and synced; on any error FILE is left as it was"};
constexpr Option kLossy = {
    0, "--lossy", nullptr, Value::none,
    "replace each invalid sequence, and each character ENC cannot write, with U+FFFD (or ? "
    "where the target has no U+FFFD) instead of stopping; standard error says how many"};
constexpr Option kVerbose = {
    'v', "--verbose", nullptr, Value::none,
    "say on standard error what each file was converted from, and how that was found"};

struct Settings {
  const char* from;  // null: detected, file by file
  const char* to;
  bool lossy;
  bool verbose;
};

// Where a converted text goes.
struct Sink {
  int fd;
  const char* name;  // for messages: "standard output"
};

// The input as it is read: up to kDeepSize bytes at a time.
struct Window {
  std::vector<uint8_t> bytes;
  size_t have;    // bytes read into it
  size_t start;   // the first of them not yet converted
  bool at_end;    // nothing of the input follows them
};

// One input's conversion as it goes.
struct Job {
  const Command& command;
  const Settings& settings;
  const Sink& sink;
  const std::string path;  // as messages name it
  const char* after;       // what messages add after a failure
  const char* from;
  const char* found_how;   // how the deeper look found from; null when it was given
  Conversion conversion;
  bool ascii_prefix;       // only ASCII so far; where it ends, the encoding is judged anew
};

std::string hex_bytes(const Stop& stop) {
  std::string out;
  for (size_t i = 0; i < stop.byte_count; ++i) {
    char hex[8];
    snprintf(hex, sizeof hex, "%s0x%02x", i == 0 ? "" : " ", stop.bytes[i]);
    out += hex;
  }
  return out;
}

void say_stop(const Job& job, const Stop& stop) {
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

// Moves what is not yet converted to the window's start and reads on.
// False after saying why the read failed.
bool read_on(Job& job, Input& input, Window& window, bool failure_is_error) {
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
  window.at_end = window.have < window.bytes.size();
  return true;
}

enum class Converted { done, empty, failed };

// A text is converted only from an encoding the deeper look is sure of: a
// close call converted would as likely give another text than the file
// holds, with nothing to say so. False after saying why not.
bool judged_surely(const Job& job, const Deep& deep) {
  const char* p = job.path.c_str();
  if (deep.charset == &kUnknown) {
    error(job.command,
          "%s: not converted: none of the charsets here reads it as text (--from ENC converts "
          "it)%s",
          p, job.after);
    return false;
  }
  if (deep.close) {
    error(job.command,
          "%s: not converted: a close call between %s and %s (--from %s or --from %s converts "
          "it)%s",
          p, deep.charset->charset, deep.runner_up->charset, deep.charset->charset,
          deep.runner_up->charset, job.after);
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
Converted choose_from(Job& job, const Input& input, const Window& window) {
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
bool switch_after_ascii(Job& job, const Window& window) {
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

// Converts the window, and the rest of the input after it, into the sink.
bool pump(Job& job, Input& input, Window& window) {
  std::string out;
  for (;;) {
    size_t consumed = 0;
    Stop stop{};
    out.clear();
    const bool converted = convert(job.conversion, window.bytes.data() + window.start,
                                   window.have - window.start, window.at_end, out, consumed, stop);
    if (const int failure = write_whole(job.sink.fd, reinterpret_cast<const uint8_t*>(out.data()),
                                        out.size());
        failure != 0) {
      error(job.command, "cannot write %s: %s%s", job.sink.name, strerror(failure), job.after);
      return false;
    }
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

// One input converted into the sink; failed after saying what went wrong.
Converted convert_one(const Command& command, Input& input, const Settings& settings,
                      const Sink& sink, const char* after) {
  Job job{command, settings, sink, shown_name(input), after, nullptr, nullptr, {}, false};
  Window window{std::vector<uint8_t>(kDeepSize), 0, 0, false};
  int failure = 0;
  window.have = read_start(input.fd, window.bytes.data(), window.bytes.size(), failure);
  if (window.have == 0 && failure != 0) {
    error(command, "cannot read %s: %s%s", job.path.c_str(), strerror(failure), after);
    return Converted::failed;
  }
  window.at_end = window.have < window.bytes.size();
  if (const Converted chosen = choose_from(job, input, window); chosen != Converted::done) {
    return chosen;
  }
  Unknown unknown{};
  if (!open_conversion(job.conversion, job.from, settings.to, settings.lossy, unknown)) {
    error(command, "%s: iconv cannot convert from %s to %s%s", job.path.c_str(), job.from,
          settings.to, after);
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

// One file converted into a new file that takes its place only when the
// whole of it is written and synced; on any failure the file is left as it
// was. False after saying what went wrong.
bool convert_in_place(const Command& command, Input& input, const Settings& settings) {
  namespace replace = file_replace;
  const std::string path = shown_path(input.path);
  const std::string after = "; " + path + " is left as it was";
  replace::NewFile file{};
  if (!replace::begin(input.path.c_str(), file)) {
    error(command, "cannot replace %s: %s%s", path.c_str(), strerror(errno), after.c_str());
    return false;
  }
  const std::string sink_name = "the new " + path;
  const Sink sink{file.fd, sink_name.c_str()};
  const Converted converted = convert_one(command, input, settings, sink, after.c_str());
  if (converted != Converted::done) {
    replace::abandon(file);  // an empty file stays as it is: there is nothing to write
    return converted == Converted::empty;
  }
  switch (replace::finish(file, &input.facts)) {
    case replace::Finish::done:
      return true;
    case replace::Finish::changed:
      error(command, "%s changed while converting: it is left as it is (convert it again)",
            path.c_str());
      return false;
    case replace::Finish::not_synced:
    case replace::Finish::not_placed:
      error(command, "cannot replace %s: %s%s", path.c_str(), strerror(errno), after.c_str());
      return false;
    case replace::Finish::placed_not_synced:
      error(command, "%s is replaced, but its directory could not be synced: %s", path.c_str(),
            strerror(errno));
      return false;
  }
  return false;
}

// The encodings of the command line, as iconv takes them; kExitOk, or
// kExitUsage after saying which one iconv does not know (nothing is read).
int settings_of(const Command& command, const Parsed& parsed, Settings& settings) {
  settings.lossy = parsed.has(kLossy);
  settings.verbose = parsed.has(kVerbose);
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

// --in-place takes named FILEs only: standard input has no place.
int check_in_place(const Command& command, const Parsed& parsed) {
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
  Settings settings{};
  if (const int status = settings_of(command, parsed, settings); status != kExitOk) return status;
  const bool in_place = parsed.has(kInPlace);
  if (in_place) {
    if (const int status = check_in_place(command, parsed); status != kExitOk) return status;
  }
  const Sink out{STDOUT_FILENO, "standard output"};
  const auto each = [&](Input& input) {
    if (in_place) return convert_in_place(command, input, settings);
    return convert_one(command, input, settings, out, "; the output stops there") !=
           Converted::failed;
  };
  return each_input(command, parsed.operands, walk_of(parsed), {each, nullptr});
}

constexpr const Option* kOptions[] = {&kFrom,   &kTo,        &kInPlace, &kLossy,
                                      &kFollow, &kRecursive, &kVerbose};

constexpr Exit kExits[] = {
    {0, "every file was converted"},
    {1, "a file could not be read or replaced, looks binary, its encoding is a close call or "
        "unknown, or it holds an invalid or unwritable sequence (the byte offset is said; the "
        "other files are still converted)"},
    {2, "the command line was wrong (an encoding iconv does not know); nothing was read"},
};

}  // namespace

constexpr Command kConvert = {
    "convert",
    "[OPTION...] [FILE...]",
    {"FILE", Value::file, 0, -1},
    "decode each file as detected, write it as UTF-8",
    R"(Decodes each FILE with its encoding, found by the deeper look of vellora
detect --deep (or given with --from), and writes its text as UTF-8 (or
--to) to standard output, or with --in-place in the file's own place,
through the C library's iconv(3):

  vellora convert book.txt > book.utf8.txt
  vellora convert -f GBK -t UTF-16LE notes.txt > notes.utf16.txt
  vellora convert -i -r books/

FILE "-" is standard input, and so is no FILE when standard input is not a
terminal. Several FILEs are written one after another, each decoded by its
own encoding.

A byte-order mark of the input's encoding is dropped (a --to such as UTF-16
that writes its own writes one). When the first 65536 bytes are ASCII only,
the conversion goes on as ASCII, and where the first other byte comes, the
deeper look judges the text from there.

An invalid sequence, a character the target cannot write, or input that
ends inside a sequence stops the file's conversion with its byte offset
(counted from 0) and the bytes on standard error; what came before it has
been written to standard output, but with --in-place nothing is written
and the file stays as it was. --lossy replaces them with U+FFFD instead.

A file is converted only from an encoding the deeper look is sure of, so
that it never writes another text than the file holds: a close call
between two encodings, UTF-16 whose byte orders read alike, text that no
charset here reads as text (UNKNOWN), and a file that looks binary are not
converted, with the candidates named, unless --from is given. An empty file
gives nothing (and is left as it is).)",
    kOptions,
    kExits,
    run};

}  // namespace vellora::tool
