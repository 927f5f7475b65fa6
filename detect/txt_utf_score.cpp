// The UTF-8 and UTF-16 heuristics. Neither decodes text: UTF-8 counts
// well-formed sequences, UTF-16 looks for the zero and control bytes that
// its code units leave in a byte stream.

#include "detect/txt_score.h"
#include "jni/log.h"

namespace {

constexpr bool in(uint8_t b, unsigned first, unsigned last) { return b >= first && b <= last; }

// The bound is 0x7E, not 0x80: tilde and DEL count as non-plain.
constexpr bool plain(uint8_t b) { return b <= 0x7D; }
constexpr bool continuation(uint8_t b) { return in(b, 0x80, 0xBF); }

// Control bytes that text does not hold; tab, line feed and carriage return do.
constexpr bool stray_control(uint8_t b) {
  return in(b, 0x01, 0x1F) && b != 0x09 && b != 0x0A && b != 0x0D;
}

}  // namespace

int32_t txt_utf8_score(const uint8_t* sample, uint32_t count) {
  if (count == 0) return 100;
  uint32_t plain_bytes = 0;
  int32_t sequence_bytes = 0;
  uint32_t i = 0;
  while (i < count) {
    const uint8_t b = sample[i];
    if (plain(b)) {
      ++plain_bytes;
      i += 1;
    } else if (i + 1 < count && in(b, 0xC0, 0xDF) && continuation(sample[i + 1])) {
      sequence_bytes += 2;
      i += 2;
    } else if (i + 2 < count && in(b, 0xE0, 0xEF) && continuation(sample[i + 1]) &&
               continuation(sample[i + 2])) {
      sequence_bytes += 3;
      i += 3;
    } else {
      // Cut-short sequences, stray continuations, four-byte leads and the rest.
      i += 1;
    }
  }
  if (plain_bytes == count) return 100;

  const uint32_t other_bytes = count - plain_bytes;
  const auto ratio = static_cast<int32_t>(static_cast<double>(sequence_bytes) * 100.0 /
                                          static_cast<double>(other_bytes));
  VELLORA_LOG("utf8:%d, %d, %d", ratio, sequence_bytes, static_cast<int32_t>(other_bytes));
  // A near-perfect ratio stands on its own; a merely high one needs more than
  // ten sequences behind it.
  if (ratio > 98) return ratio;
  if (ratio >= 96 && sequence_bytes > 30) return ratio;
  return 0;
}

int32_t txt_unicode_score(const uint8_t* sample, uint32_t count) {
  uint32_t percent = 0;
  uint32_t control_bytes = 0;
  bool zero_byte = false;
  for (uint32_t i = 0; i < count && !zero_byte; ++i) {
    if (sample[i] == 0x00) {
      zero_byte = true;
    } else if (stray_control(sample[i])) {
      ++control_bytes;
    }
  }
  if (zero_byte) {
    percent = 100;  // one zero byte anywhere decides
  } else if (count != 0) {
    percent = 100u * control_bytes / count;
  }
  VELLORA_LOG("unicode:%d", static_cast<int32_t>(percent));
  return percent > 5 ? 100 : 0;
}
