#include "tools/judge/transcode.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include <string_view>

#include "detect/txt_detect.h"

namespace vellora::tool {
namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

bool starts_named(const char* charset, const char* prefix) {
  return strncasecmp(charset, prefix, strlen(prefix)) == 0;
}

size_t call_iconv(iconv_t cd, const uint8_t*& in, size_t& left, char*& out, size_t& room) {
  // iconv's input is char**, not const: it only reads through it.
  char* from = const_cast<char*>(reinterpret_cast<const char*>(in));
  const size_t result = iconv(cd, &from, &left, &out, &room);
  in = reinterpret_cast<const uint8_t*>(from);
  return result;
}

// The bytes one call of the target's encoder gives for text.
std::string encoded(const char* to, std::string_view utf8) {
  const iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == kIconvFailed) return {};
  std::string out(utf8.size() * 8 + 16, '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t left = utf8.size();
  char* write = out.data();
  size_t room = out.size();
  const bool ok = call_iconv(cd, in, left, write, room) != kFailed &&
                  iconv(cd, nullptr, nullptr, &write, &room) != kFailed;
  iconv_close(cd);
  if (!ok) return {};
  out.resize(out.size() - room);
  return out;
}

// What one more character c adds to the target's output: the text with it
// twice, less the text with it once, so that a mark or a shift sequence
// that the encoder writes first is not counted.
std::string one_more(const char* to, std::string_view c) {
  const std::string once = encoded(to, c);
  const std::string twice = encoded(to, std::string(c) + std::string(c));
  if (once.empty() || twice.size() <= once.size()) return {};
  return twice.substr(once.size());
}

// The bytes of one conversion call still to be converted.
struct Feed {
  const uint8_t* start;
  const uint8_t* read;
  size_t left;
};

void stop_at(const Conversion& conversion, const Feed& feed, Fault fault, Stop& stop) {
  stop.fault = fault;
  stop.offset = conversion.offset + static_cast<unsigned long long>(feed.read - feed.start);
  stop.byte_count = feed.left < sizeof stop.bytes ? feed.left : sizeof stop.bytes;
  memcpy(stop.bytes, feed.read, stop.byte_count);
}

// One call of iconv onto the end of out: the bytes left, or with none left
// the target's closing state. Keeps the call's errno.
size_t convert_step(const Conversion& conversion, Feed& feed, std::string& out) {
  const size_t before = out.size();
  out.resize(before + feed.left * 4 + 64);
  char* write = out.data() + before;
  size_t room = out.size() - before;
  const size_t result = feed.left == 0
                            ? iconv(conversion.cd, nullptr, nullptr, &write, &room)
                            : call_iconv(conversion.cd, feed.read, feed.left, write, room);
  const int error = errno;
  out.resize(out.size() - room);
  errno = error;
  return result;
}

void replace(Conversion& conversion, Feed& feed, size_t skip, std::string& out) {
  out += conversion.replacement;
  ++conversion.replaced;
  if (skip == 0) skip = 1;
  if (skip > feed.left) skip = feed.left;
  feed.read += skip;
  feed.left -= skip;
}

// iconv refused the sequence at feed.read: invalid, or valid and the target
// has no such character, as a probe that decodes one character tells.
// Lossy replaces it and goes on (true); else stop says which.
bool past_refused(Conversion& conversion, Feed& feed, std::string& out, Stop& stop) {
  uint8_t one[4];
  char* probe_out = reinterpret_cast<char*>(one);
  size_t probe_room = sizeof one;
  const uint8_t* probe_in = feed.read;
  size_t probe_left = feed.left < 16 ? feed.left : 16;
  iconv(conversion.probe, nullptr, nullptr, nullptr, nullptr);
  call_iconv(conversion.probe, probe_in, probe_left, probe_out, probe_room);
  const bool decoded = probe_room == 0;
  if (conversion.lossy) {
    replace(conversion, feed, decoded ? static_cast<size_t>(probe_in - feed.read) : conversion.unit,
            out);
    return true;
  }
  stop_at(conversion, feed, decoded ? Fault::unrepresentable : Fault::invalid, stop);
  if (decoded) {
    stop.code_point = static_cast<uint32_t>(one[0] | one[1] << 8 | one[2] << 16 | one[3] << 24);
  }
  return false;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The first byte of name from i on that is not '-' or '_'.
size_t skip_dashes(std::string_view name, size_t i) {
  while (i < name.size() && (name[i] == '-' || name[i] == '_')) ++i;
  return i;
}

}  // namespace

std::string_view bare_charset_name(std::string_view name) { return name.substr(0, name.find("//")); }

bool same_charset_name(std::string_view a, std::string_view b) {
  a = bare_charset_name(a);
  b = bare_charset_name(b);
  size_t i = skip_dashes(a, 0);
  size_t j = skip_dashes(b, 0);
  for (; i < a.size() && j < b.size(); i = skip_dashes(a, i + 1), j = skip_dashes(b, j + 1)) {
    if (upper(a[i]) != upper(b[j])) return false;
  }
  return i == a.size() && j == b.size();
}

size_t mark_length(const char* charset, const uint8_t* bytes, size_t size) {
  // UTF-32's marks, before the library's test: FF FE 00 00 begins as
  // UTF-16LE's FF FE does.
  if (same_charset_name(charset, "UTF-32LE")) {
    return size >= 4 && memcmp(bytes, "\xFF\xFE\0\0", 4) == 0 ? 4 : 0;
  }
  if (same_charset_name(charset, "UTF-32BE")) {
    return size >= 4 && memcmp(bytes, "\0\0\xFE\xFF", 4) == 0 ? 4 : 0;
  }
  const uint32_t count = size < TXT_SAMPLE_SIZE ? static_cast<uint32_t>(size) : TXT_SAMPLE_SIZE;
  const TxtMark mark = txt_mark_of(bytes, count);
  const bool ours = (mark.type == TXT_ENCODE_UTF8 && same_charset_name(charset, "UTF-8")) ||
                    (mark.type == TXT_ENCODE_UNICODE && same_charset_name(charset, "UTF-16LE")) ||
                    (mark.type == TXT_ENCODE_UNICODE_BE && same_charset_name(charset, "UTF-16BE"));
  return ours ? mark.length : 0;
}

bool is_hz(const char* charset) {
  return same_charset_name(charset, "HZ-GB-2312") || same_charset_name(charset, "HZ");
}

bool open_conversion(Conversion& conversion, const char* from, const char* to, bool lossy,
                     Unknown& unknown) {
  conversion = {kIconvFailed, kIconvFailed, lossy, 1, {}, 0, 0, is_hz(from), {false}, {}, {}};
  unknown = {false, false};
  if (conversion.hz) from = "GB2312";
  conversion.cd = iconv_open(to, from);
  conversion.probe = iconv_open("UTF-32LE", from);
  if (conversion.cd == kIconvFailed || conversion.probe == kIconvFailed) {
    unknown.from = conversion.probe == kIconvFailed;
    const iconv_t check = iconv_open(to, "UTF-8");
    unknown.to = check == kIconvFailed;
    if (check != kIconvFailed) iconv_close(check);
    if (!unknown.from && !unknown.to) unknown = {true, true};  // not as a pair
    close_conversion(conversion);
    return false;
  }
  if (starts_named(from, "UTF-16") || starts_named(from, "UCS-2") || starts_named(from, "UTF16")) {
    conversion.unit = 2;
  } else if (starts_named(from, "UTF-32") || starts_named(from, "UCS-4") ||
             starts_named(from, "UTF32")) {
    conversion.unit = 4;
  }
  if (lossy) {
    conversion.replacement = one_more(to, "\xEF\xBF\xBD");
    if (conversion.replacement.empty()) conversion.replacement = one_more(to, "?");
  }
  return true;
}

void close_conversion(Conversion& conversion) {
  if (conversion.cd != kIconvFailed) iconv_close(conversion.cd);
  if (conversion.probe != kIconvFailed) iconv_close(conversion.probe);
  conversion.cd = conversion.probe = kIconvFailed;
}

namespace {

bool convert_bytes(Conversion& conversion, const uint8_t* in, size_t size, bool last, std::string& out,
             size_t& consumed, Stop& stop) {
  stop = {Fault::none, 0, {}, 0, 0};
  Feed feed{in, in, size};
  bool ended = false;  // the target's closing state written, at the last piece
  while (feed.left > 0 || (last && !ended)) {
    const bool ending = feed.left == 0;
    if (convert_step(conversion, feed, out) != kFailed) {
      ended = ending;
      continue;
    }
    if (errno == E2BIG) continue;
    if (errno == EINVAL) {  // incomplete at the end of what was given
      if (!last) break;
      if (!conversion.lossy) {
        stop_at(conversion, feed, Fault::truncated, stop);
        break;
      }
      replace(conversion, feed, feed.left, out);
      continue;
    }
    if (errno != EILSEQ) {
      stop_at(conversion, feed, Fault::invalid, stop);
      break;
    }
    if (!past_refused(conversion, feed, out, stop)) break;
  }
  consumed = static_cast<size_t>(feed.read - in);
  conversion.offset += consumed;
  return stop.fault == Fault::none;
}

// HZ: unwrapped a piece at a time into GB2312's bytes, which iconv
// converts; where it stops, the offset and bytes are the input's own.
bool convert_hz(Conversion& conversion, const uint8_t* in, size_t size, bool last,
                std::string& out, size_t& consumed, Stop& stop) {
  stop = {Fault::none, 0, {}, 0, 0};
  consumed = 0;
  const unsigned long long base = conversion.offset;
  for (;;) {
    const uint8_t* piece = in + consumed;
    const size_t left = size - consumed;
    conversion.unwrapped.resize(left);
    conversion.unwrapped_from.resize(left);
    const Unwrapped u = hz_unwrap(conversion.hz_state, piece, left, conversion.unwrapped.data(),
                                  conversion.unwrapped_from.data());
    const bool all = u.end == HzEnd::done;
    size_t taken = 0;
    conversion.offset = 0;
    const bool converted = convert_bytes(conversion, conversion.unwrapped.data(), u.put,
                                         last && all, out, taken, stop);
    const auto source = [&](size_t k) -> size_t {
      return k < u.put ? conversion.unwrapped_from[k] : u.consumed;
    };
    if (!converted) {
      const auto stopped = static_cast<size_t>(stop.offset);  // within the piece's bytes
      const size_t at = source(stopped);
      // GB2312's bytes of a run are those above 0x7F: where iconv stopped
      // inside one, the unwrapping goes on inside it.
      conversion.hz_state.in_run = stopped < u.put && conversion.unwrapped[stopped] >= 0x80;
      stop.offset = base + consumed + at;
      stop.byte_count = left - at < sizeof stop.bytes ? left - at : sizeof stop.bytes;
      memcpy(stop.bytes, piece + at, stop.byte_count);
      consumed += at;
      conversion.offset = base + consumed;
      return false;
    }
    consumed += source(taken);
    conversion.offset = base + consumed;
    if (all || (u.end == HzEnd::incomplete && !last)) return true;
    Feed feed{in, in + consumed, size - consumed};
    if (!conversion.lossy) {
      conversion.offset = base;
      stop_at(conversion, feed, u.end == HzEnd::incomplete ? Fault::truncated : Fault::invalid,
              stop);
      conversion.offset = base + consumed;
      return false;
    }
    // Lossy: the byte that HZ has no place for is replaced, and the rest read on.
    replace(conversion, feed, 1, out);
    consumed = size - feed.left;
    conversion.offset = base + consumed;
  }
}

}  // namespace

bool convert(Conversion& conversion, const uint8_t* in, size_t size, bool last, std::string& out,
             size_t& consumed, Stop& stop) {
  if (conversion.hz) return convert_hz(conversion, in, size, last, out, consumed, stop);
  return convert_bytes(conversion, in, size, last, out, consumed, stop);
}

}  // namespace vellora::tool
