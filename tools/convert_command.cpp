// vellora convert: a file's text, decoded with its detected (or given)
// encoding, written as UTF-8 (or another charset) through iconv(3).
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/file_replace.h"
#include "tools/charsets.h"
#include "tools/cli.h"
#include "tools/deep.h"
#include "tools/inputs.h"
#include "tools/output.h"
#include "tools/transcode.h"

namespace {

// Filled once by run and then only read, the same for each input. The names are borrowed pointers,
// not copies.
struct Settings {
  const char* from;  // null: detected, file by file
  const char* to;
  bool lossy;
  bool verbose;
};

// Where a converted text goes.
struct Sink {
  // Borrowed: convert_one writes to it and never closes it.
  int fd;
  const char* name;  // for messages: "standard output"
};

// Bytes 0x81 and 0x20 come out as "0x81 0x20". The longest piece, a space, four characters and the
// closing null, takes 6 of the 8 bytes of hex.
std::string hex_bytes(const ToolStop& stop) {
  std::string out;
  for (size_t i = 0; i < stop.byte_count; ++i) {
    char hex[8];
    snprintf(hex, sizeof hex, "%s0x%02x", i == 0 ? "" : " ", stop.bytes[i]);
    out += hex;
  }
  return out;
}

// Words the stop by its fault. An invalid or cut sequence is blamed on the encoding read, a
// character without a form on the one written. The text in after ends the message and tells what
// became of the output.
void say_stop(const ToolCommand& command, const std::string& path, const ToolStop& stop,
              const char* from, const char* to, const char* after) {
  const char* p = path.c_str();
  const auto at = stop.offset;
  switch (stop.fault) {
    case ToolFault::invalid:
      tool_error(&command, "%s: at byte offset %llu: %s is not valid %s%s", p, at,
                 hex_bytes(stop).c_str(), from, after);
      break;
    case ToolFault::unrepresentable:
      tool_error(&command, "%s: at byte offset %llu: U+%04X has no %s form%s", p, at,
                 static_cast<unsigned>(stop.code_point), to, after);
      break;
    case ToolFault::truncated:
      tool_error(&command, "%s: at byte offset %llu: the input ends inside a %s sequence (%s)%s",
                 p, at, from, hex_bytes(stop).c_str(), after);
      break;
    case ToolFault::none:
      break;
  }
}

// The encoding detected for text from bytes[0, size) on, the input going on
// past them when more. Null, after saying why, when there is no text to
// convert; empty is set for no bytes at all.
const char* detected(const ToolCommand& command, const std::string& path, const uint8_t* bytes,
                     size_t size, bool more, const char* after_failure, bool& empty,
                     bool& ascii_prefix, ToolDeep& deep) {
  // The whole answer goes back to the caller, which needs deep.how for the --verbose note.
  deep = tool_deep_judge(bytes, size, more);
  // Charsets are told apart by address, so an answer has to point at one of the TOOL_ objects
  // themselves, not at a copy.
  empty = deep.charset == &TOOL_EMPTY;
  ascii_prefix = deep.charset == &TOOL_ASCII && deep.ascii_only;
  if (deep.charset == &TOOL_BINARY) {
    tool_error(&command,
               "%s looks binary, not text: not converted (--from ENC converts it anyway)%s",
               path.c_str(), after_failure);
    return nullptr;
  }
  return deep.charset->charset;
}

// empty is kept apart from done so that convert_in_place can drop the new file and still report
// success.
enum class Converted { done, empty, failed };

// One input converted into the sink; failed after saying what went wrong.
Converted convert_one(const ToolCommand& command, ToolInput& input, const Settings& settings,
                      const Sink& sink, const char* after_failure) {
  const std::string path =
      input.standard_input ? std::string("standard input") : tool_shown_path(input.path);
  // One buffer serves both the judge and the conversion, so the bytes judged are converted without
  // being read again, which standard input from a pipe would not allow.
  std::vector<uint8_t> buffer(TOOL_DEEP_SIZE);
  int error = 0;
  size_t have = tool_read_start(input.fd, buffer.data(), buffer.size(), error);
  // No bytes and no error is an empty input, which is not a failure and goes on to be judged.
  if (have == 0 && error != 0) {
    tool_error(&command, "cannot read %s: %s%s", path.c_str(), strerror(error), after_failure);
    return Converted::failed;
  }
  // A read that does not fill the buffer is taken as the end. The flag tells tool_convert whether
  // a sequence cut at the buffer's end may still be completed by a later read.
  bool at_end = have < buffer.size();

  const char* from = settings.from;
  bool ascii_prefix = false;  // only ASCII so far, the encoding to tell where that ends
  ToolDeep deep{};
  // With --from the judge is not asked, so binary input is not refused, and ascii_prefix stays
  // false, which rules out a change of encoding midway.
  if (from == nullptr) {
    bool empty = false;
    from = detected(command, path, buffer.data(), have,
                    tool_more_follows(input, have, buffer.size()), after_failure, empty,
                    ascii_prefix, deep);
    if (from == nullptr) return Converted::failed;
    if (empty) {
      if (settings.verbose) tool_error(&command, "%s: empty, nothing to convert", path.c_str());
      return Converted::empty;
    }
  }
  ToolConversion conversion{};
  bool from_unknown = false;
  bool to_unknown = false;
  // This can fail although run has tried the names: for a detected encoding, run opened only UTF-8
  // to the target, so the actual pair is first tried here.
  if (!tool_conversion_open(conversion, from, settings.to, settings.lossy, from_unknown,
                            to_unknown)) {
    tool_error(&command, "%s: iconv cannot convert from %s to %s%s", path.c_str(), from,
               settings.to, after_failure);
    return Converted::failed;
  }
  if (settings.verbose) {
    if (settings.from != nullptr) {
      tool_error(&command, "%s: from %s (given) to %s", path.c_str(), from, settings.to);
    } else {
      tool_error(&command, "%s: from %s (the deeper look: %s) to %s", path.c_str(), from,
                 tool_how_name(deep.how), settings.to);
    }
  }

  // The input's own byte-order mark is skipped, not converted. The offset starts behind it, so
  // that positions count from the input's first byte: after the 3-byte mark of UTF-8, the first
  // character is at offset 3.
  size_t start = tool_mark_length(from, buffer.data(), have);
  conversion.offset = start;
  std::string out;
  bool ok = true;
  // Between rounds, the bytes from start up to have are read but not yet converted. Each round
  // converts what it can and writes it, then finishes, stops, changes from ASCII to the encoding
  // found, or moves the rest to the front and fills the buffer up.
  for (;;) {
    size_t consumed = 0;
    ToolStop stop{};
    out.clear();
    const bool converted = tool_convert(conversion, buffer.data() + start, have - start, at_end,
                                        out, consumed, stop);
    // Written before the result of the conversion is looked at, so that the text ahead of a bad
    // sequence still reaches the sink.
    if (const int write_error = tool_write_whole(sink.fd, reinterpret_cast<const uint8_t*>(out.data()),
                                                 out.size());
        write_error != 0) {
      tool_error(&command, "cannot write %s: %s%s", sink.name, strerror(write_error), after_failure);
      ok = false;
      break;
    }
    start += consumed;
    if (!converted) {
      // Only an invalid sequence marks the end of the ASCII. A character that the target cannot
      // write is a real stop, which another source encoding would not cure.
      if (ascii_prefix && stop.fault == ToolFault::invalid) {
        // The ASCII ends here: the deeper look judges the text from here on,
        // and a conversion from that encoding goes on where ASCII's stopped
        // (ASCII reads the same in every encoding it can be).
        memmove(buffer.data(), buffer.data() + start, have - start);
        // The byte that stopped ASCII is now the first in the buffer. Filling up the rest gives
        // the judge as much text as it can get: if 65000 of 65536 bytes were converted, 536 stay
        // and up to 65000 more are read.
        have -= start;
        start = 0;
        if (!at_end) {
          const size_t got =
              tool_read_start(input.fd, buffer.data() + have, buffer.size() - have, error);
          have += got;
          at_end = have < buffer.size();
        }
        ToolDeep later = tool_deep_judge(buffer.data(), have, !at_end);
        const ToolCharset* found = later.charset;
        // Only these three are taken up, as the ASCII already written reads the same in them. With
        // another answer, or when the conversion does not open, control falls through to say_stop,
        // with from still naming the first encoding.
        if (found == &TOOL_GBK || found == &TOOL_BIG5 || found == &TOOL_UTF8) {
          // Opened beside the old conversion, which is closed only once this one is ready. If
          // opening fails, the old one is still there for the message and the close at the end.
          ToolConversion next{};
          if (tool_conversion_open(next, found->charset, settings.to, settings.lossy,
                                   from_unknown, to_unknown)) {
            // Primed with a line feed whose output is dropped, so that a
            // target's opening mark is not written twice.
            std::string primed;
            size_t taken = 0;
            ToolStop ignored{};
            // A line feed is the same single byte in all three encodings, so it can prime each of
            // them.
            const uint8_t line_feed = '\n';
            tool_convert(next, &line_feed, 1, false, primed, taken, ignored);
            // Set after the priming, since the line feed is not part of the input and must not
            // count in its offsets.
            next.offset = conversion.offset;
            tool_conversion_close(conversion);
            // The copy hands the open conversion over, so next must not be closed as well.
            conversion = next;
            from = found->charset;
            // The change happens at most once for an input: the next invalid sequence is reported
            // as a stop.
            ascii_prefix = false;
            if (settings.verbose) {
              tool_error(&command, "%s: ASCII up to byte offset %llu, then %s", path.c_str(),
                         conversion.offset, from);
            }
            // No read is needed here: the buffer holds the bytes just judged, and start is 0, so
            // the new conversion begins with the byte that stopped the old one.
            continue;
          }
        }
      }
      say_stop(command, path, stop, from, settings.to, after_failure);
      ok = false;
      break;
    }
    if (at_end) break;
    // Keep what a sequence cut at the end of the buffer left, and read on.
    memmove(buffer.data(), buffer.data() + start, have - start);
    have -= start;
    start = 0;
    // Only the room left is asked for, so a short answer still leaves the buffer unfilled and
    // marks the end.
    const size_t got = tool_read_start(input.fd, buffer.data() + have, buffer.size() - have, error);
    if (got == 0 && error != 0) {
      tool_error(&command, "cannot read %s: %s%s", path.c_str(), strerror(error), after_failure);
      ok = false;
      break;
    }
    have += got;
    // An input exactly as long as the buffer fills the first read, so its end shows only here: the
    // next read brings nothing, and one more round runs with at_end set. That round is also where
    // a sequence still unfinished is found to be cut off.
    at_end = have < buffer.size();
  }
  // Said only for a conversion that ran to its end; one that failed has already given its reason.
  if (ok && conversion.replaced > 0) {
    tool_error(&command, "%s: %llu invalid or unwritable sequence%s replaced", path.c_str(),
               conversion.replaced, conversion.replaced == 1 ? "" : "s");
  }
  // Each way out of the loop is a break, so the conversion is closed here once. The returns
  // further up all come before it is open.
  tool_conversion_close(conversion);
  return ok ? Converted::done : Converted::failed;
}

// One file converted into a new file that takes its place only when the
// whole of it is written and synced; on any failure the file is left as it
// was. False after saying what went wrong.
bool convert_in_place(const ToolCommand& command, ToolInput& input, const Settings& settings) {
  namespace replace = vellora::file_replace;
  const std::string path = tool_shown_path(input.path);
  // Handed to convert_one as well, so that its messages about a failure also end by telling that
  // the file is unchanged.
  const std::string after = "; " + path + " is left as it was";
  replace::NewFile file{};
  // The raw path goes to the file system; the shown form is for messages only.
  if (!replace::begin(input.path.c_str(), file)) {
    tool_error(&command, "cannot replace %s: %s%s", path.c_str(), strerror(errno), after.c_str());
    return false;
  }
  // Kept in a variable of its own because the Sink holds just a pointer to the characters, which
  // have to last until convert_one returns.
  const std::string sink_name = "the new " + path;
  const Sink sink{file.fd, sink_name.c_str()};
  const Converted converted = convert_one(command, input, settings, sink, after.c_str());
  // Both empty and failed drop the new file, but only failed counts against the exit status.
  if (converted != Converted::done) {
    replace::abandon(file);  // an empty file stays as it is: there is nothing to write
    return converted == Converted::empty;
  }
  switch (replace::finish(file)) {
    case replace::Finish::done:
      return true;
    case replace::Finish::not_synced:
    case replace::Finish::not_placed:
      tool_error(&command, "cannot replace %s: %s%s", path.c_str(), strerror(errno),
                 after.c_str());
      return false;
    // The new text is already in place here, so the message leaves out the words that the file is
    // as it was. It still counts as a failure, since the change may not outlast a crash.
    case replace::Finish::placed_not_synced:
      tool_error(&command, "%s is replaced, but its directory could not be synced: %s",
                 path.c_str(), strerror(errno));
      return false;
  }
  return false;
}

// Checks the whole command line before it touches an input, so a wrong one costs nothing, and only
// then goes through the inputs.
int run(const ToolCommand& command, const ToolParsed& parsed) {
  Settings settings{};
  settings.lossy = parsed.flag("--lossy");
  settings.verbose = parsed.flag("--verbose");
  settings.to = tool_iconv_name(parsed.flag("--to") ? parsed.value("--to") : "UTF-8");
  if (parsed.flag("--from")) settings.from = tool_iconv_name(parsed.value("--from"));

  // Names iconv does not know are a wrong command line: nothing is read.
  ToolConversion check{};
  bool from_unknown = false;
  bool to_unknown = false;
  // A trial conversion, opened only to test the names. Without --from, UTF-8 stands in as the
  // source so that the target can be tested alone.
  if (!tool_conversion_open(check, settings.from != nullptr ? settings.from : "UTF-8",
                            settings.to, false, from_unknown, to_unknown)) {
    // Only a name the user gave is blamed on --from; otherwise the fault is put on --to. The
    // message shows the name as typed, not as tool_iconv_name returned it.
    if (from_unknown && settings.from != nullptr) {
      return tool_usage_error(command, "--from: iconv knows no encoding '%s' (iconv -l lists them)",
                              parsed.value("--from"));
    }
    return tool_usage_error(command, "--to: iconv knows no encoding '%s' (iconv -l lists them)",
                            parsed.value("--to"));
  }
  // Each input opens a conversion of its own, because the offset and the count of replacements
  // belong to one input.
  tool_conversion_close(check);

  const ToolWalk walk = tool_walk_of(parsed);
  const bool in_place = parsed.flag("--in-place");
  if (in_place) {
    if (parsed.operands.empty() && !walk.recursive) {
      return tool_usage_error(command, "--in-place needs FILEs: standard input has no place");
    }
    // All operands are looked at before the first is converted, so "a.txt -" is refused with a.txt
    // unchanged.
    for (const char* operand : parsed.operands) {
      if (strcmp(operand, "-") == 0) {
        return tool_usage_error(command, "--in-place: standard input (\"-\") has no place");
      }
    }
  }
  bool failed = false;
  const Sink out{STDOUT_FILENO, "standard output"};
  const int status = tool_each_input(command, parsed.operands, walk, [&](ToolInput& input) {
    // A negative descriptor stands for an input that could not be opened. It is reported and marks
    // the run as failed, and the inputs after it still get their turn.
    if (input.fd < 0) {
      tool_say_unreadable(command, input);
      failed = true;
      return;
    }
    if (in_place) {
      if (!convert_in_place(command, input, settings)) failed = true;
    } else if (convert_one(command, input, settings, out, "; the output stops there") ==
               Converted::failed) {
      failed = true;
    }
  });
  // A status from the walk itself goes before the failures of single inputs.
  if (status != TOOL_EXIT_OK) return status;
  return failed ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
}

constexpr ToolOption kOptions[] = {
    {'f', "--from", "ENC", ToolValue::encoding,
     "decode with ENC, any name iconv knows (iconv -l), instead of the detected encoding; the "
     "library's names (GBK, UNICODE, UTF8, BIG5, UNICODE_BE) mean what they mean there"},
    {'t', "--to", "ENC", ToolValue::encoding, "write ENC instead of UTF-8"},
    {'i', "--in-place", nullptr, ToolValue::none,
     "replace each FILE with its converted text instead of writing it to standard output: "
     "the new text goes to a new file beside it, which takes its place, with its mode, only "
     "once it is whole and synced; on any error FILE is left as it was"},
    {0, "--lossy", nullptr, ToolValue::none,
     "replace each invalid sequence, and each character ENC cannot write, with U+FFFD (or ? "
     "where the target has no U+FFFD) instead of stopping; standard error says how many"},
    TOOL_FOLLOW_OPTION,
    TOOL_RECURSIVE_OPTION,
    {'v', "--verbose", nullptr, ToolValue::none,
     "say on standard error what each file was converted from, and how that was found"},
};

constexpr ToolExit kExits[] = {
    {0, "every file was converted"},
    {1, "a file could not be read or replaced, looks binary, or holds an invalid or "
        "unwritable sequence (the byte offset is said; the other files are still converted)"},
    {2, "the command line was wrong (an encoding iconv does not know); nothing was read"},
};

}  // namespace

// A const object at namespace scope is private to its source file unless it is declared extern.
// The tables and run stay private and are reached through this object.
extern const ToolCommand TOOL_CONVERT = {
    "convert", "[OPTION...] [FILE...]", ToolValue::file,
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
and the file stays as it was. --lossy replaces them with U+FFFD instead. A file that looks
binary is not converted unless --from is given; an empty one gives
nothing (and is left as it is).)",
    kOptions,
    kExits,
    run};
