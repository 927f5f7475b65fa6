#include "tools/convert/stream.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "tools/cli/format.h"
#include "tools/convert/declaration.h"
#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"
#include "tools/judge/transcode.h"
#include "tools/run/say.h"
#include "tools/run/run.h"

namespace vellora::tool {
namespace {

// The input as it is read: up to kDeepSize bytes at a time.
struct Window {
  std::vector<uint8_t>& bytes;  // the thread's own, kept from input to input
  size_t have;   // bytes read into it
  size_t start;  // the first of them not yet converted
  bool at_end;   // nothing of the input follows them
};

// One input's conversion as it goes.
struct Streaming {
  const Say& say;
  const StreamSettings& settings;
  const std::string& shown;  // the input as messages name it
  Sink& sink;
  const char* from;          // what it is decoded from, once chosen
  const char* found_how;     // how the deeper look found it; null when it was given
  Conversion conversion;
  bool ascii_so_far;         // only ASCII so far; where it ends, the text is judged anew
  unsigned long long read;   // bytes read from the input
  Stop stop{};               // the sequence that stopped the text, if one did
  std::string head_declared{};  // an ASCII head's declaration that the target could not say:
                                // the text is refused if the ASCII ends
  bool judged = false;       // the deeper look was asked:
  Deep deep{};               // its answer
};

// An input open for reading, as a source.
class InputSource final : public Source {
 public:
  explicit InputSource(Input& input) : input_(input) {}
  size_t read(uint8_t* out, size_t count, bool start, int& error) override {
    return start ? read_start(input_, out, count, error) : read_up_to(input_, out, count, error);
  }
  bool more_follows(size_t count, size_t bound) override {
    return tool::more_follows(input_, count, bound);
  }

 private:
  Input& input_;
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

Failure stopped_at(const Streaming& streaming, const Stop& stop) {
  const auto at = stop.offset;
  switch (stop.fault) {
    case Fault::unrepresentable:
      return failure_at(formatted("at byte offset %llu: U+%04X has no %s form", at,
                                  static_cast<unsigned>(stop.code_point), streaming.settings.to));
    case Fault::truncated:
      return failure_at(formatted("at byte offset %llu: the input ends inside a %s sequence (%s)",
                                  at, streaming.from, hex_bytes(stop).c_str()));
    case Fault::invalid:
    case Fault::none:
      break;
  }
  return failure_at(formatted("at byte offset %llu: %s is not valid %s", at, hex_bytes(stop).c_str(),
                              streaming.from));
}

// Moves what is not yet converted to the window's start and reads on.
// False, with why, when a read failed (and counted).
bool read_more(Streaming& streaming, Source& input, Window& window, bool failure_counts,
               Failure& failure) {
  memmove(window.bytes.data(), window.bytes.data() + window.start, window.have - window.start);
  window.have -= window.start;
  window.start = 0;
  if (window.at_end) return true;
  int error = 0;
  const size_t got = input.read(window.bytes.data() + window.have,
                                window.bytes.size() - window.have, false, error);
  if (got == 0 && error != 0 && failure_counts) {
    failure = failure_of("cannot read", strerror(error));
    return false;
  }
  window.have += got;
  streaming.read += got;
  window.at_end = window.have < window.bytes.size();
  return true;
}

// A text is converted only from an encoding the deeper look is sure of: a
// close call converted would as likely give another text than the file
// holds, with nothing to say so. False, with why, where it is not sure.
bool judged_surely(const Deep& deep, Failure& failure) {
  if (deep.charset == &kUnknown) {
    failure = refused(failure_at(
        "not converted: none of the charsets here reads it as text (--from ENC converts it)"));
    return false;
  }
  if (deep.close && deep.runner_up != nullptr) {
    failure = refused(failure_at(formatted(
        "not converted: a close call between %s and %s (--from %s or --from %s converts it)",
        deep.charset->charset, deep.runner_up->charset, deep.charset->charset,
        deep.runner_up->charset)));
    return false;
  }
  if (deep.close) {
    failure = refused(failure_at(formatted(
        "not converted: it reads as %s on a few characters only (--from %s converts it)",
        deep.charset->charset, deep.charset->charset)));
    return false;
  }
  if (deep.byte_order) {
    failure = refused(failure_at(
        "not converted: UTF-16 whose bytes read as text in both byte orders (--from UTF-16LE "
        "or --from UTF-16BE converts it)"));
    return false;
  }
  return true;
}

// The encoding to decode with: the given one, or the deeper look's.
Streamed choose_from(Streaming& streaming, Source& input, const Window& window,
                     Failure& failure) {
  if (streaming.settings.from != nullptr) {
    streaming.from = streaming.settings.from;
    return Streamed::done;
  }
  const Deep deep = deep_judge(window.bytes.data(), window.have,
                               input.more_follows(window.have, window.bytes.size()));
  streaming.judged = true;
  streaming.deep = deep;
  if (deep.charset == &kBinary) {
    failure =
        failure_reading_on("looks binary, not text: not converted (--from ENC converts it anyway)");
    failure.cause = Cause::not_text;
    return Streamed::failed;
  }
  if (deep.charset == &kEmpty) {
    if (streaming.settings.verbose) {
      error(streaming.say, "%s: empty, nothing to convert", streaming.shown.c_str());
    }
    return Streamed::empty;
  }
  if (!judged_surely(deep, failure)) return Streamed::failed;
  streaming.from = deep.charset->charset;
  streaming.found_how = how_name(deep.how);
  streaming.ascii_so_far = deep.charset == &kAscii && deep.ascii_only;
  return Streamed::done;
}

// The conversion goes on from another charset where the last one stopped,
// at the window's start. False when iconv cannot convert from it.
bool go_on_from(Streaming& streaming, const Charset& charset) {
  Conversion next{};
  Unknown unknown{};
  const StreamSettings& settings = streaming.settings;
  if (!open_conversion(next, charset.charset, settings.to, settings.lossy, unknown)) return false;
  // Primed with a line feed whose output is dropped, so that a target's
  // opening mark is not written twice.
  std::string primed;
  size_t taken = 0;
  Stop ignored{};
  const uint8_t line_feed = '\n';
  convert(next, &line_feed, 1, false, primed, taken, ignored);
  next.offset = streaming.conversion.offset;
  close_conversion(streaming.conversion);
  streaming.conversion = next;
  streaming.from = charset.charset;
  return true;
}

// The ASCII has ended at the window's start: the deeper look judges the
// text from there, and a conversion from that encoding goes on where
// ASCII's stopped (ASCII reads the same in every encoding it can be). False
// when it finds none to go on with.
bool switch_after_ascii(Streaming& streaming, const Window& window) {
  const Deep later = deep_judge(window.bytes.data(), window.have, !window.at_end);
  const Charset* found = later.charset;
  // ASCII reads the same only in a charset of bytes, not in UTF-16 or
  // UTF-32.
  const bool wide = found == &kUtf16le || found == &kUtf16be || found == &kUtf32le ||
                    found == &kUtf32be;
  const bool bytewise = later.how == How::utf8 || (later.how == How::text && !wide);
  if (!bytewise || later.close || later.unclean) return false;
  if (!go_on_from(streaming, *found)) return false;
  streaming.ascii_so_far = false;
  if (streaming.settings.verbose) {
    error(streaming.say, "%s: ASCII up to byte offset %llu, then %s", streaming.shown.c_str(),
          streaming.conversion.offset, streaming.from);
  }
  return true;
}

// GBK was judged, and a four-byte sequence of GB18030 (81-FE, then 30-39)
// stops it past what the deeper look read: the text is GB18030, which
// reads every GBK sequence as GBK does, so the conversion goes on as
// GB18030 from there. False where the stop is no such sequence.
bool switch_to_gb18030(Streaming& streaming, const Stop& stop) {
  const bool four_bytes = stop.byte_count >= 2 && stop.bytes[0] >= 0x81 && stop.bytes[0] <= 0xFE &&
                          stop.bytes[1] >= '0' && stop.bytes[1] <= '9';
  const bool gbk_judged = streaming.found_how != nullptr && strcmp(streaming.from, "GBK") == 0;
  if (!gbk_judged || !four_bytes) return false;
  if (!go_on_from(streaming, kGb18030)) return false;
  if (streaming.settings.verbose) {
    error(streaming.say, "%s: GBK up to byte offset %llu, then GB18030",
          streaming.shown.c_str(), streaming.conversion.offset);
  }
  return true;
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// A declaration of another charset than the one its bytes read as (a UTF-8
// text that says gbk) is noted: converted or not, the text did not say
// what it is.
void note_disagreement(const Streaming& streaming, std::string_view source, Part part) {
  constexpr size_t kMost = 4;
  Declared found[kMost];
  const size_t count = std::min(find_declarations(source, found, kMost, part), kMost);
  if (count == 0 || !writes_ascii(streaming.from)) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(source.data());
  for (size_t i = 0; i < count; ++i) {
    const std::string_view name = source.substr(found[i].at, found[i].length);
    if (same_charset_name(name, streaming.from) ||
        reads_alike(name, streaming.from, bytes, source.size())) {
      continue;
    }
    error(streaming.say, "%s: note: it declares its charset as %.*s, but its bytes read as %s",
          streaming.shown.c_str(), static_cast<int>(name.size()), name.data(), streaming.from);
    return;
  }
}

Failure cannot_declare(std::string_view declared, const char* to) {
  return refused(failure_at(formatted(
      "not converted: it declares its charset as %.*s, which a %s text could not say in its "
      "place (--to an encoding that writes ASCII as ASCII, such as UTF-8)",
      static_cast<int>(declared.size()), declared.data(), to)));
}

// The text as it is converted, its head, its end or both: a declaration of
// its charset there says the charset it is converted to. False, with why,
// where the target cannot say it: the text is refused.
bool declare_anew(Streaming& streaming, const Window& window, Part part, std::string& text,
                  Failure& failure) {
  const StreamSettings& settings = streaming.settings;
  const auto* bytes = reinterpret_cast<const char*>(window.bytes.data());
  // The head's declarations are looked for from the input's first byte,
  // the end's in what is left of it.
  const size_t from = part == Part::end ? window.start : 0;
  const std::string_view source(bytes + from, window.have - from);
  // ASCII reads the same in every charset that may be declared in ASCII.
  if (!streaming.ascii_so_far) note_disagreement(streaming, source, part);
  // A head that is ASCII so far is put out before the text past it shows
  // its charset, and whatever that is, the text is converted to `to`: a
  // declaration there says `to` (which holds of ASCII too), or, where `to`
  // could not say it, is kept in mind and refuses the text if the ASCII ends.
  const bool ascii_head = streaming.ascii_so_far && part == Part::head;
  if (streaming.ascii_so_far && !ascii_head) return true;
  if (!ascii_head && same_charset_name(streaming.from, settings.to)) return true;
  if (settings.ascii_to) {
    declare(text, bare_charset_name(settings.to), part);
    return true;
  }
  Declared found{};
  if (!writes_ascii(streaming.from) || find_declarations(source, &found, 1, part) == 0) {
    return true;
  }
  const std::string_view declared = source.substr(found.at, found.length);
  if (ascii_head) {
    streaming.head_declared = declared;
    return true;
  }
  failure = cannot_declare(declared, settings.to);
  return false;
}

// Where bytes that are all ASCII stop being ASCII text: the first escape of
// a 7-bit charset (ISO-2022's "ESC $", HZ's "~{"), which ASCII would pass on
// as it is; size where there is none.
size_t seven_bit_shift(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if ((bytes[i] == 0x1B && bytes[i + 1] == '$') || (bytes[i] == '~' && bytes[i + 1] == '{')) {
      return i;
    }
  }
  return size;
}

// Converts the window, and the rest of the input after it, to the sink,
// unless the run is asked to stop on the way.
bool pump(Streaming& streaming, Source& input, Window& window, Failure& failure) {
  // Kept by the thread from input to input: giving a block this size back
  // to the system and taking it again costs more than a small file's
  // conversion.
  thread_local std::string out;
  bool head = true;
  for (;;) {
    if (stopping()) {
      failure = failure_at(formatted("not converted whole: stopped by %s", signal_name(stop_signal())));
      return false;
    }
    size_t consumed = 0;
    Stop stop{};
    out.clear();
    // In ASCII, the text goes on only up to a 7-bit charset's first escape.
    // Short of the input's end, its last part is left for the next piece:
    // the text's end is converted in one piece, where its closing
    // declarations are.
    size_t size = window.have - window.start;
    if (!window.at_end && size > kClosingPart) size -= kClosingPart;
    const size_t shift = streaming.ascii_so_far
                             ? seven_bit_shift(window.bytes.data() + window.start, size)
                             : size;
    bool converted = convert(streaming.conversion, window.bytes.data() + window.start, shift,
                             window.at_end && shift == size, out, consumed, stop);
    if (converted && shift < size) {
      converted = false;
      stop = {Fault::invalid, streaming.conversion.offset, {}, std::min<size_t>(4, size - shift), 0};
      memcpy(stop.bytes, window.bytes.data() + window.start + shift, stop.byte_count);
    }
    const bool ends = converted && window.at_end && shift == size;
    const Part part = head && ends ? Part::whole : head ? Part::head : Part::end;
    if ((head || ends) && !declare_anew(streaming, window, part, out, failure)) return false;
    head = false;
    streaming.sink.source(window.bytes.data(), window.have, streaming.read - window.have);
    if (!streaming.sink.put(reinterpret_cast<const uint8_t*>(out.data()), out.size(), failure)) {
      return false;
    }
    window.start += consumed;
    if (!converted) {
      Failure ignored{};
      if (streaming.ascii_so_far && stop.fault == Fault::invalid &&
          read_more(streaming, input, window, false, ignored) &&
          switch_after_ascii(streaming, window)) {
        if (!streaming.head_declared.empty() && writes_ascii(streaming.from)) {
          failure = cannot_declare(streaming.head_declared, streaming.settings.to);
          return false;
        }
        continue;
      }
      if (stop.fault == Fault::invalid && switch_to_gb18030(streaming, stop)) continue;
      failure = stopped_at(streaming, stop);
      streaming.stop = stop;
      return false;
    }
    if (window.at_end) return true;
    if (!read_more(streaming, input, window, true, failure)) return false;
  }
}

void say_from(const Streaming& streaming) {
  const char* shown = streaming.shown.c_str();
  if (streaming.found_how == nullptr) {
    error(streaming.say, "%s: from %s (given) to %s", shown, streaming.from,
          streaming.settings.to);
  } else {
    error(streaming.say, "%s: from %s (the deeper look: %s) to %s", shown, streaming.from,
          streaming.found_how, streaming.settings.to);
  }
}

}  // namespace

bool writes_ascii(const char* charset) {
  Conversion conversion{};
  Unknown unknown{};
  if (!open_conversion(conversion, "UTF-8", charset, false, unknown)) return false;
  static constexpr char kDeclarations[] = "<?xml encoding=\"x\"?> <meta charset=x> # -*- coding: x -*-";
  std::string out;
  size_t consumed = 0;
  Stop stop{};
  const bool whole = convert(conversion, reinterpret_cast<const uint8_t*>(kDeclarations),
                             sizeof kDeclarations - 1, true, out, consumed, stop);
  close_conversion(conversion);
  return whole && out == kDeclarations;
}

StreamEnd convert_stream(const Say& say, const StreamSettings& settings, Input& input,
                         const std::string& shown, Sink& sink) {
  InputSource source(input);
  return convert_stream(say, settings, source, shown, sink);
}

StreamEnd convert_stream(const Say& say, const StreamSettings& settings, Source& input,
                         const std::string& shown, Sink& sink) {
  Streaming streaming{say, settings, shown, sink, nullptr, nullptr, {}, false, 0};
  StreamEnd end{Streamed::failed, nullptr, 0, {}};
  thread_local std::vector<uint8_t> bytes(kDeepSize);
  Window window{bytes, 0, 0, false};
  int error_read = 0;
  window.have = input.read(window.bytes.data(), window.bytes.size(), true, error_read);
  streaming.read = window.have;
  window.at_end = window.have < window.bytes.size();
  if (window.have == 0 && error_read != 0) {
    end.failure = failure_of("cannot read", strerror(error_read));
  } else {
    end.end = choose_from(streaming, input, window, end.failure);
  }
  end.from = streaming.from;
  end.read = streaming.read;
  end.judged = streaming.judged;
  end.deep = streaming.deep;
  if (end.end != Streamed::done) return end;
  // Past an ASCII head the first other byte is where the text's encoding
  // shows, not a sequence to replace: --lossy starts with that encoding.
  Unknown unknown{};
  const bool lossy = settings.lossy && !streaming.ascii_so_far;
  if (!open_conversion(streaming.conversion, streaming.from, settings.to, lossy, unknown)) {
    end.end = Streamed::failed;
    end.failure =
        failure_at(formatted("iconv cannot convert from %s to %s", streaming.from, settings.to));
    return end;
  }
  if (settings.verbose) say_from(streaming);
  // The input's own byte-order mark is no text; offsets still count it.
  window.start = mark_length(streaming.from, window.bytes.data(), window.have);
  streaming.conversion.offset = window.start;
  const bool ok = pump(streaming, input, window, end.failure);
  const unsigned long long replaced = streaming.conversion.replaced;
  if (ok && replaced > 0) {
    error(say, "%s: %llu invalid or unwritable sequence%s replaced", shown.c_str(), replaced,
          replaced == 1 ? "" : "s");
  }
  close_conversion(streaming.conversion);
  end.end = ok ? Streamed::done : Streamed::failed;
  end.from = streaming.from;
  end.read = streaming.read;
  end.stop = streaming.stop;
  return end;
}

}  // namespace vellora::tool
