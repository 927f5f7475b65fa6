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

void count(Reading& reading, const uint8_t* utf32, size_t size) {
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t c = static_cast<uint32_t>(utf32[i] | utf32[i + 1] << 8 | utf32[i + 2] << 16 |
                                             utf32[i + 3] << 24);
    ++reading.kinds[static_cast<int>(kind_of(c))];
    reading.spaces += c == ' ';
    reading.ascii += c < 0x80;
  }
}

}  // namespace

Reading read_as(const char* charset, const uint8_t* bytes, size_t size, bool cut) {
  Reading reading{};
  const iconv_t cd = decoder_for(charset);
  if (cd == kNone) return reading;
  alignas(4) uint8_t scratch[16 * 1024];
  // iconv's input is char**, not const: it only reads through it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t left = size;
  for (;;) {
    char* out = reinterpret_cast<char*>(scratch);
    size_t room = sizeof scratch;
    const size_t result = iconv(cd, &in, &left, &out, &room);
    const int failure = errno;
    count(reading, scratch, sizeof scratch - room);
    if (result != static_cast<size_t>(-1) || (failure == EINVAL && cut)) {
      reading.clean = true;
      reading.decoded = size;
      return reading;
    }
    if (failure == E2BIG) continue;
    reading.decoded = static_cast<size_t>(reinterpret_cast<const uint8_t*>(in) - bytes);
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
