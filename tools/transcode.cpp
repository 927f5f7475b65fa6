/*
 * Runs iconv for three jobs: measuring how far a byte sample decodes strictly, recognizing a byte
 * order mark, and converting input piece by piece. Strict decodes share descriptors kept in a
 * process-wide table, while each conversion owns two: one from source to target, and a probe that
 * explains failures. A conversion is opened, fed pieces in order with the final one flagged as
 * last, then closed. Its shift state and running offset carry over between pieces.
 */
#include "tools/transcode.h"

#include <errno.h>
#include <string.h>
#include <strings.h>

#include <string_view>

namespace {

// iconv_open's failure, (iconv_t)-1.
const iconv_t kNone = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

// The charset's name without iconv's "//" suffixes, for comparisons.
std::string_view bare(const char* charset) {
  std::string_view name = charset;
  // Without a "//", find gives npos and substr keeps the whole name; "UTF-16LE//IGNORE" becomes
  // "UTF-16LE". The view points into charset, so it must not outlive it.
  return name.substr(0, name.find("//"));
}

bool named(const char* charset, std::initializer_list<const char*> names) {
  const std::string_view name = bare(charset);
  for (const char* each : names) {
    // The sizes must match first: comparing only name.size() characters would let "UTF-16" match
    // "UTF-16LE".
    if (name.size() == strlen(each) && strncasecmp(name.data(), each, name.size()) == 0) {
      return true;
    }
  }
  return false;
}

bool starts_named(const char* charset, const char* prefix) {
  return strncasecmp(charset, prefix, strlen(prefix)) == 0;
}

// The decoders that the strict decode keeps open for the process: opening
// one costs more than decoding a sample.
struct Decoder {
  // The caller's pointer is kept, not a copy, so the string must stay alive and unchanged as long
  // as the table is used. Null marks a free slot.
  const char* charset;
  iconv_t cd;
};
Decoder g_decoders[8];

iconv_t decoder_for(const char* charset) {
  for (Decoder& decoder : g_decoders) {
    if (decoder.charset != nullptr && strcmp(decoder.charset, charset) == 0) return decoder.cd;
  }
  const iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == kNone) return kNone;
  for (Decoder& decoder : g_decoders) {
    if (decoder.charset == nullptr) {
      decoder = {charset, cd};
      return cd;
    }
  }
  return cd;  // more charsets than slots: kept open anyway, the process is short
}

// Moves in, left, out and room past what was converted, on failure too; callers rely on this to
// learn where iconv stopped.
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
  if (cd == kNone) return {};
  std::string out(utf8.size() * 8 + 16, '\0');
  const auto* in = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t left = utf8.size();
  char* write = out.data();
  size_t room = out.size();
  // The second call, without input, writes the sequence that returns a stateful charset to its
  // initial state.
  const bool ok = call_iconv(cd, in, left, write, room) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &write, &room) != static_cast<size_t>(-1);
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
  // An empty result means that the target could not encode c. With a two-byte mark and two-byte
  // characters, once is 4 bytes and twice is 6, so the last 2 are returned.
  if (once.empty() || twice.size() <= once.size()) return {};
  return twice.substr(once.size());
}

}  // namespace

size_t tool_clean_length(const char* charset, const uint8_t* bytes, size_t size, bool cut) {
  const iconv_t cd = decoder_for(charset);
  if (cd == kNone) return 0;
  // The descriptor is reused, and an earlier sample may have left it in the middle of a shift
  // state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char scratch[16 * 1024];
  const uint8_t* in = bytes;
  size_t left = size;
  for (;;) {
    char* out = scratch;
    size_t room = sizeof scratch;
    if (call_iconv(cd, in, left, out, room) != static_cast<size_t>(-1)) return size;
    // Only the input position matters, so a full scratch buffer is simply overwritten from its
    // start on the next round.
    if (errno == E2BIG) continue;
    const auto at = static_cast<size_t>(in - bytes);
    // EINVAL is a character incomplete at the end. If 10 UTF-8 bytes end in a lone E2, a cut
    // sample counts as clean and gives 10; a whole one gives 9.
    if (errno == EINVAL && cut) return size;
    return at;
  }
}

size_t tool_mark_length(const char* charset, const uint8_t* bytes, size_t size) {
  if (size >= 3 && named(charset, {"UTF-8", "UTF8"}) && bytes[0] == 0xEF && bytes[1] == 0xBB &&
      bytes[2] == 0xBF) {
    return 3;
  }
  if (size >= 2 && named(charset, {"UTF-16LE", "UTF16LE"}) && bytes[0] == 0xFF &&
      bytes[1] == 0xFE) {
    return 2;
  }
  if (size >= 2 && named(charset, {"UTF-16BE", "UTF16BE"}) && bytes[0] == 0xFE &&
      bytes[1] == 0xFF) {
    return 2;
  }
  return 0;
}

bool tool_conversion_open(ToolConversion& conversion, const char* from, const char* to,
                          bool lossy, bool& from_unknown, bool& to_unknown) {
  conversion = {kNone, kNone, lossy, 1, {}, 0, 0};
  from_unknown = false;
  to_unknown = false;
  conversion.cd = iconv_open(to, from);
  conversion.probe = iconv_open("UTF-32LE", from);
  if (conversion.cd == kNone || conversion.probe == kNone) {
    from_unknown = conversion.probe == kNone;
    // Pairing the target with UTF-8 tests it alone, as the probe tests the source alone, so the
    // caller learns which name failed.
    const iconv_t check = iconv_open(to, "UTF-8");
    to_unknown = check == kNone;
    if (check != kNone) iconv_close(check);
    if (!from_unknown && !to_unknown) from_unknown = to_unknown = true;  // not as a pair
    // One of the two may have opened; close skips the other, which is still kNone.
    tool_conversion_close(conversion);
    return false;
  }
  if (starts_named(from, "UTF-16") || starts_named(from, "UCS-2") || starts_named(from, "UTF16")) {
    // The unit is how far a lossy conversion skips over undecodable input, so that later code
    // units stay aligned.
    conversion.unit = 2;
  } else if (starts_named(from, "UTF-32") || starts_named(from, "UCS-4") ||
             starts_named(from, "UTF32")) {
    conversion.unit = 4;
  }
  if (lossy) {
    // U+FFFD is used if the target has it, else "?". If both fail, the replacement stays empty and
    // bad input is dropped, though still counted.
    conversion.replacement = one_more(to, "\xEF\xBF\xBD");
    if (conversion.replacement.empty()) conversion.replacement = one_more(to, "?");
  }
  return true;
}

void tool_conversion_close(ToolConversion& conversion) {
  if (conversion.cd != kNone) iconv_close(conversion.cd);
  if (conversion.probe != kNone) iconv_close(conversion.probe);
  conversion.cd = conversion.probe = kNone;
}

// Appends to out. Unless last is set, an incomplete character at the end is left out of consumed,
// and the caller must pass those bytes again at the start of the next piece.
bool tool_convert(ToolConversion& conversion, const uint8_t* in, size_t size, bool last,
                  std::string& out, size_t& consumed, ToolStop& stop) {
  stop = {ToolFault::none, 0, {}, 0, 0};
  const uint8_t* read = in;
  size_t left = size;
  // Must run before read moves on and before conversion.offset is advanced, since the reported
  // offset, counted from the start of the whole input, is built from both.
  const auto stop_here = [&](ToolFault fault) {
    stop.fault = fault;
    stop.offset = conversion.offset + static_cast<unsigned long long>(read - in);
    stop.byte_count = left < sizeof stop.bytes ? left : sizeof stop.bytes;
    memcpy(stop.bytes, read, stop.byte_count);
  };
  bool ended = false;  // the target's closing state written, at the last piece
  // On the last piece the loop makes one more round with left at 0, even for empty input, to write
  // the closing state.
  while (left > 0 || (last && !ended)) {
    const size_t before = out.size();
    out.resize(before + left * 4 + 64);
    char* write = out.data() + before;
    size_t room = out.size() - before;
    const bool ending = left == 0;
    const size_t result = ending ? iconv(conversion.cd, nullptr, nullptr, &write, &room)
                                 : call_iconv(conversion.cd, read, left, write, room);
    // Saved at once, because the resize below may change errno.
    const int error = errno;
    out.resize(out.size() - room);
    if (result != static_cast<size_t>(-1)) {
      ended = ending;
      continue;
    }
    // What fitted is already kept and read has advanced; the next round adds fresh room.
    if (error == E2BIG) continue;
    if (error == EINVAL) {  // incomplete at the end of what was given
      if (!last) break;
      if (!conversion.lossy) {
        stop_here(ToolFault::truncated);
        break;
      }
      out += conversion.replacement;
      ++conversion.replaced;
      read += left;
      left = 0;
      continue;
    }
    if (error != EILSEQ) {
      stop_here(ToolFault::invalid);
      break;
    }
    // Invalid here, or valid and the target has no such character: the
    // probe decodes one character from here to tell.
    uint8_t one[4];
    char* probe_out = reinterpret_cast<char*>(one);
    // Room for exactly one UTF-32 character: the probe stops after it, and a room of 0 proves that
    // it decoded, so the call's result is not needed.
    size_t probe_room = sizeof one;
    const uint8_t* probe_in = read;
    size_t probe_left = left < 16 ? left : 16;
    iconv(conversion.probe, nullptr, nullptr, nullptr, nullptr);
    call_iconv(conversion.probe, probe_in, probe_left, probe_out, probe_room);
    const bool decoded = probe_room == 0;
    if (!conversion.lossy) {
      stop_here(decoded ? ToolFault::unrepresentable : ToolFault::invalid);
      // Reassembles little-endian bytes: AC 20 00 00 gives 0x20AC.
      if (decoded) stop.code_point = static_cast<uint32_t>(one[0] | one[1] << 8 | one[2] << 16 |
                                                           one[3] << 24);
      break;
    }
    out += conversion.replacement;
    ++conversion.replaced;
    // A euro sign in UTF-8 that the target lacks skips its 3 bytes; an invalid byte there skips 1.
    // The limits below keep the loop advancing and stop it from passing the end, as with an odd
    // last byte in UTF-16.
    size_t skip = decoded ? static_cast<size_t>(probe_in - read) : conversion.unit;
    if (skip == 0) skip = 1;
    if (skip > left) skip = left;
    read += skip;
    left -= skip;
  }
  // After a stop this ends just before the offending character, and out holds the text converted
  // up to there.
  consumed = static_cast<size_t>(read - in);
  conversion.offset += consumed;
  return stop.fault == ToolFault::none;
}
