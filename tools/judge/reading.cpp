#include "tools/judge/reading.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <iterator>

#include "tools/judge/transcode.h"

namespace vellora::tool {
namespace {


// The decoders kept open by each thread: opening one costs more than
// decoding a sample, and an iconv descriptor serves one thread at a time.
// Closed as the thread ends.
struct Decoder {
  const char* charset = nullptr;
  iconv_t cd = kIconvFailed;
  ~Decoder() {
    if (charset != nullptr) iconv_close(cd);
  }
};
thread_local Decoder t_decoders[24];

iconv_t decoder_for(const char* charset) {
  for (Decoder& decoder : t_decoders) {
    if (decoder.charset != nullptr && strcmp(decoder.charset, charset) == 0) {
      iconv(decoder.cd, nullptr, nullptr, nullptr, nullptr);
      return decoder.cd;
    }
  }
  // To wchar_t, which glibc's iconv writes without a step of its own (its
  // UTF-32 takes one more).
  const iconv_t cd = iconv_open("WCHAR_T", charset);
  if (cd == kIconvFailed) return kIconvFailed;
  for (Decoder& decoder : t_decoders) {
    if (decoder.charset == nullptr) {
      decoder.charset = charset;
      decoder.cd = cd;
      return cd;
    }
  }
  return cd;  // more charsets than slots: kept open anyway, the process is short
}

bool is_cjk(Kind kind) {
  return kind == Kind::common_han || kind == Kind::han || kind == Kind::rare_han ||
         kind == Kind::kana || kind == Kind::hangul || kind == Kind::rare_hangul;
}

// A character with its neighbours and what they are, as a decoding gave
// them (before any context).
struct Around {
  uint32_t c;
  Kind kind;
  uint32_t before;
  Kind before_kind;
  uint32_t after;
  Kind after_kind;
};

// A CJK character alone between ASCII letters, or a Han one but a common
// one alone against a letter, is what a Latin-1 "é" and the letter after it
// make in GBK or Big5 ("Biblioth鑡ue"): no text holds it, so it counts as
// other. (Chinese text among ASCII words has its characters in runs, or
// common ones alone: "在Linux下".)
Kind among_letters(const Around& a) {
  const bool letter_before = is_ascii_letter(a.before);
  const bool letter_after = is_ascii_letter(a.after);
  if (!letter_before && !letter_after) return a.kind;
  const bool alone = !is_cjk(a.before_kind) && !is_cjk(a.after_kind);
  // Japanese and Korean put a particle right after a Latin word ("FAQの",
  // "Linux은"): kana and hangul are misread only between letters.
  const bool particle =
      a.kind == Kind::kana || a.kind == Kind::hangul || a.kind == Kind::rare_hangul;
  const bool one_side_will_do = a.kind != Kind::common_han && !particle;
  const bool misread = alone && ((letter_before && letter_after) || one_side_will_do);
  return misread ? Kind::other : a.kind;
}

// Enclosed numbers and letters, (1) and ①: symbols of lists, which text
// writes among its own script's words, never inside a word of kana.
bool is_enclosed(uint32_t c) { return c - 0x2460 <= 0x24FF - 0x2460; }

// Scripts side by side as no text writes them: kana against a rare Han
// character (Japanese writes kana beside the common ones), or an enclosed
// number against kana. A wrong decoding strews them so.
bool mixed_wrongly(const Around& a, uint32_t neighbour, Kind other) {
  switch (a.kind) {
    case Kind::kana:
      return other == Kind::rare_han || is_enclosed(neighbour);
    case Kind::rare_han:
      return other == Kind::kana;
    case Kind::symbol:
      return is_enclosed(a.c) && other == Kind::kana;
    default:
      return false;
  }
}

Kind in_context(const Around& a) {
  if (mixed_wrongly(a, a.before, a.before_kind) || mixed_wrongly(a, a.after, a.after_kind)) {
    return Kind::other;
  }
  return is_cjk(a.kind) ? among_letters(a) : a.kind;
}

// The most characters count() is given at once.
constexpr size_t kPiece = 8 * 1024;

// Counts characters [0, count) by kind, each with the one before it
// (characters[-1]: the caller's) and the one after it (at count: the
// caller's too).
void count(Reading& reading, const uint32_t* characters, size_t count) {
  // The kind of each character first, and of the two around them (at 0 and
  // count + 1), so that context looks each up once.
  uint8_t raw[kPiece + 2];
  const auto at = [characters](size_t i) { return characters[static_cast<ptrdiff_t>(i) - 1]; };
  for (size_t i = 0; i < count + 2; ++i) raw[i] = static_cast<uint8_t>(kind_of(at(i)));
  // Four tallies, one for each character of four in turn: text gives runs
  // of one kind, and one tally would wait on its own last increment.
  uint32_t kinds[4][kKinds] = {};
  uint32_t repeated[kKinds] = {};
  uint32_t repeated_ascii = 0;
  uint32_t spaces = 0;
  uint32_t ascii = 0;
  uint32_t first = reading.first_beyond;
  bool varied = reading.varied;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = characters[i];
    Kind kind = static_cast<Kind>(raw[i + 1]);
    const uint32_t before = at(i);
    if (c < 0x80) {
      ++ascii;
      spaces += c == ' ' || c == '\n' || c == '\t' || c == '\r';
      ++kinds[i % 4][static_cast<int>(kind)];
      repeated_ascii += c == before && kind == Kind::ascii;
      continue;
    }
    if (is_cjk(kind) || is_enclosed(c)) {
      kind = in_context({c, kind, before, static_cast<Kind>(raw[i]), at(i + 2),
                         static_cast<Kind>(raw[i + 2])});
    }
    ++kinds[i % 4][static_cast<int>(kind)];
    if (c == before) ++repeated[static_cast<int>(kind)];
    if (first == 0) first = c;
    varied = varied || c != first;
  }
  for (int k = 0; k < kKinds; ++k) {
    reading.kinds[k] += kinds[0][k] + kinds[1][k] + kinds[2][k] + kinds[3][k];
    reading.repeated[k] += repeated[k];
  }
  reading.repeated[static_cast<int>(Kind::ascii)] += repeated_ascii;
  reading.spaces += spaces;
  reading.ascii += ascii;
  reading.first_beyond = first;
  reading.varied = varied;
}

}  // namespace

Reading read_as(const char* charset, const uint8_t* bytes, size_t size, bool cut,
                uint32_t before, Models models) {
  Reading reading{};
  reading.score = start_score(models);
  if (before != 0 && models != 0) {
    score_characters(reading.score, &before, 1);
    reading.score.ascii = 0;  // the caller's, not the reading's
  }
  const iconv_t cd = decoder_for(charset);
  if (cd == kIconvFailed) return reading;
  // Decoded a piece at a time into characters[1, ...), behind the one
  // before them; the last of a piece waits for the one after it.
  static_assert(sizeof(wchar_t) == 4, "wchar_t holds any code point");
  wchar_t decoded[kPiece + 2];
  decoded[0] = static_cast<wchar_t>(before);
  size_t held = 1;  // decoded[0, held) are the characters already there
  // iconv's input is char**, not const: it only reads through it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t left = size;
  for (;;) {
    char* out = reinterpret_cast<char*>(decoded + held);
    size_t room = (std::size(decoded) - 1 - held) * sizeof decoded[0];
    const size_t result = iconv(cd, &in, &left, &out, &room);
    const int failure = errno;
    const size_t end = static_cast<size_t>(reinterpret_cast<wchar_t*>(out) - decoded);
    const bool more = result == static_cast<size_t>(-1) && failure == E2BIG;
    if (!more) decoded[end] = 0;  // nothing after the last character
    const auto* characters = reinterpret_cast<const uint32_t*>(decoded);
    count(reading, characters + 1, more ? end - 2 : end - 1);
    if (models != 0) score_characters(reading.score, characters + 1, more ? end - 2 : end - 1);
    if (more) {
      decoded[0] = decoded[end - 2];
      decoded[1] = decoded[end - 1];
      held = 2;
      continue;
    }
    reading.clean = result != static_cast<size_t>(-1) || (failure == EINVAL && cut);
    reading.decoded =
        reading.clean ? size : static_cast<size_t>(reinterpret_cast<const uint8_t*>(in) - bytes);
    return reading;
  }
}

bool decodes(const char* charset, const uint8_t* bytes, size_t size, bool cut) {
  const iconv_t cd = decoder_for(charset);
  if (cd == kIconvFailed) return false;
  wchar_t scratch[4 * 1024];
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t left = size;
  for (;;) {
    char* out = reinterpret_cast<char*>(scratch);
    size_t room = sizeof scratch;
    const size_t result = iconv(cd, &in, &left, &out, &room);
    if (result != static_cast<size_t>(-1)) return true;
    if (errno == E2BIG) continue;
    return errno == EINVAL && cut;
  }
}

uint32_t characters(const Reading& reading) {
  uint32_t total = 0;
  for (const uint32_t n : reading.kinds) total += n;
  return total;
}

uint32_t beyond_ascii(const Reading& reading) {
  return characters(reading) - reading.ascii;
}

}  // namespace vellora::tool
