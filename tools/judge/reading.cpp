#include "tools/judge/reading.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <iterator>
#include <mutex>

#include "tools/judge/transcode.h"

namespace vellora::tool {
namespace {

// Opening and closing a decoder loads and unloads glibc's module for the
// charset, which glibc orders by a lock of its own that ThreadSanitizer
// does not see: threads that end together, closing theirs, looked to it
// like a race. This lock makes the order one it sees; it is taken only to
// open and to close, a few times a thread.
std::mutex g_modules;

// The decoders kept open by each thread: opening one costs more than
// decoding a sample, and an iconv descriptor serves one thread at a time.
// Closed as the thread ends.
struct Decoder {
  const char* charset = nullptr;
  iconv_t cd = kIconvFailed;
  ~Decoder() {
    if (charset == nullptr) return;
    const std::lock_guard<std::mutex> hold(g_modules);
    iconv_close(cd);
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
  iconv_t cd = kIconvFailed;
  {
    const std::lock_guard<std::mutex> hold(g_modules);
    cd = iconv_open("WCHAR_T", charset);
  }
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

// The most characters count() is given at once.
constexpr size_t kPiece = 8 * 1024;

// Counts characters [0, count) by kind.
void count(Reading& reading, const uint32_t* characters, size_t count) {
  // Four tallies, one for each character of four in turn: text gives runs
  // of one kind, and one tally would wait on its own last increment.
  uint32_t kinds[4][kKinds] = {};
  uint32_t ascii = 0;
  for (size_t i = 0; i < count; ++i) {
    ++kinds[i % 4][static_cast<int>(kind_of(characters[i]))];
    ascii += characters[i] < 0x80;
  }
  reading.ascii += ascii;
  for (int k = 0; k < kKinds; ++k) {
    reading.kinds[k] += kinds[0][k] + kinds[1][k] + kinds[2][k] + kinds[3][k];
  }
}

}  // namespace

Reading read_as(const char* charset, const uint8_t* bytes, size_t size, bool cut,
                uint32_t before, Models models) {
  Reading reading{};
  reading.score = start_score(models);
  if (before != 0 && models != 0) {
    score_characters(reading.score, &before, 1);
    reading.score.ascii = 0;  // the caller's, not the reading's
    reading.score.ascii_cost = 0;
  }
  const iconv_t cd = decoder_for(charset);
  if (cd == kIconvFailed) return reading;
  // Decoded a piece at a time; the score carries the last character over.
  static_assert(sizeof(wchar_t) == 4, "wchar_t holds any code point");
  wchar_t decoded[kPiece];
  // iconv's input is char**, not const: it only reads through it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t left = size;
  for (;;) {
    char* out = reinterpret_cast<char*>(decoded);
    size_t room = sizeof decoded;
    const size_t result = iconv(cd, &in, &left, &out, &room);
    const int failure = errno;
    const auto end = static_cast<size_t>(reinterpret_cast<wchar_t*>(out) - decoded);
    const auto* characters = reinterpret_cast<const uint32_t*>(decoded);
    count(reading, characters, end);
    const bool more = result == static_cast<size_t>(-1) && failure == E2BIG;
    reading.clean = !more && (result != static_cast<size_t>(-1) || (failure == EINVAL && cut));
    // The last piece is scored only where the reading is clean; a reading
    // that is not is not scored at all (most wrong charsets fail within a
    // piece, and what they read is seldom weighed).
    if (models != 0 && (more || reading.clean)) score_characters(reading.score, characters, end);
    if (more) continue;
    if (!reading.clean) reading.score = start_score(models);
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
