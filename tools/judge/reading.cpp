#include "tools/judge/reading.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

namespace vellora::tool {
namespace {

const iconv_t kNone = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

// The decoders kept open by each thread: opening one costs more than
// decoding a sample, and an iconv descriptor serves one thread at a time.
struct Decoder {
  const char* charset;
  iconv_t cd;
};
thread_local Decoder t_decoders[16];

iconv_t decoder_for(const char* charset) {
  for (Decoder& decoder : t_decoders) {
    if (decoder.charset != nullptr && strcmp(decoder.charset, charset) == 0) {
      iconv(decoder.cd, nullptr, nullptr, nullptr, nullptr);
      return decoder.cd;
    }
  }
  const iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == kNone) return kNone;
  for (Decoder& decoder : t_decoders) {
    if (decoder.charset == nullptr) {
      decoder = {charset, cd};
      return cd;
    }
  }
  return cd;  // more charsets than slots: kept open anyway, the process is short
}

bool is_ascii_letter(uint32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool is_cjk(Kind kind) {
  return kind == Kind::common_han || kind == Kind::han || kind == Kind::rare_han ||
         kind == Kind::kana || kind == Kind::hangul;
}

// Counts characters by kind as they come. A CJK character wedged between
// two ASCII letters is what a Latin-1 "é" and the letter after it make in
// GBK or Big5, and no text holds it: it counts as other. So each CJK
// character waits for the one after it.
struct Counter {
  Reading& reading;
  uint32_t previous;
  bool holding;
  Kind held;
  bool held_after_letter;

  void add(Kind kind) { ++reading.kinds[static_cast<int>(kind)]; }

  void take(uint32_t c) {
    const Kind kind = kind_of(c);
    if (holding) add(held_after_letter && is_ascii_letter(c) ? Kind::other : held);
    holding = is_cjk(kind);
    if (holding) {
      held = kind;
      held_after_letter = is_ascii_letter(previous);
    } else {
      add(kind);
    }
    reading.spaces += c == ' ' || c == '\n' || c == '\t' || c == '\r';
    reading.ascii += c < 0x80;
    previous = c;
  }

  void take_all(const uint8_t* utf32, size_t size) {
    for (size_t i = 0; i + 4 <= size; i += 4) {
      take(static_cast<uint32_t>(utf32[i] | utf32[i + 1] << 8 | utf32[i + 2] << 16 |
                                 utf32[i + 3] << 24));
    }
  }

  void end() {
    if (holding) add(held);
    holding = false;
  }
};

}  // namespace

Reading read_as(const char* charset, const uint8_t* bytes, size_t size, bool cut,
                uint32_t before) {
  Reading reading{};
  const iconv_t cd = decoder_for(charset);
  if (cd == kNone) return reading;
  alignas(4) uint8_t scratch[16 * 1024];
  // iconv's input is char**, not const: it only reads through it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t left = size;
  Counter counter{reading, before, false, Kind::other, false};
  for (;;) {
    char* out = reinterpret_cast<char*>(scratch);
    size_t room = sizeof scratch;
    const size_t result = iconv(cd, &in, &left, &out, &room);
    const int failure = errno;
    counter.take_all(scratch, sizeof scratch - room);
    if (failure == E2BIG && result == static_cast<size_t>(-1)) continue;
    counter.end();
    reading.clean = result != static_cast<size_t>(-1) || (failure == EINVAL && cut);
    reading.decoded =
        reading.clean ? size : static_cast<size_t>(reinterpret_cast<const uint8_t*>(in) - bytes);
    return reading;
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
