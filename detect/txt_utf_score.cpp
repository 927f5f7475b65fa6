// The UTF-8 and UTF-16 heuristics. Neither decodes text: UTF-8 counts
// well-formed sequences, UTF-16 looks for the zero and control bytes that
// its code units leave in a byte stream. The counting itself is done by the
// path chosen for this processor (txt_score_paths.h).

#include "detect/txt_score.h"
#include "detect/txt_score_paths.h"
#include "base/log.h"

namespace vellora::detect {

int32_t utf8_score_of(const Utf8Counts& c, uint32_t count) {
  if (count == 0 || c.plain_bytes == count) return 100;

  const uint32_t other_bytes = count - c.plain_bytes;
  const auto ratio = static_cast<int32_t>(static_cast<double>(c.sequence_bytes) * 100.0 /
                                          static_cast<double>(other_bytes));
  VELLORA_LOG("utf8:%d, %d, %d", ratio, c.sequence_bytes, static_cast<int32_t>(other_bytes));
  // A near-perfect ratio stands on its own; a merely high one needs more than
  // ten sequences behind it.
  if (ratio > 98) return ratio;
  if (ratio >= 96 && c.sequence_bytes > 30) return ratio;
  return 0;
}

int32_t unicode_score_of(const UnicodeCounts& c, uint32_t count) {
  uint32_t percent = 0;
  if (c.zero_byte) {
    percent = 100;  // one zero byte anywhere decides
  } else if (count != 0) {
    percent = 100u * c.control_bytes / count;
  }
  VELLORA_LOG("unicode:%d", static_cast<int32_t>(percent));
  return percent > 5 ? 100 : 0;
}

}  // namespace vellora::detect

using vellora::detect::active_score_path;

int32_t txt_utf8_score(const uint8_t* sample, uint32_t count) {
  return vellora::detect::utf8_score_of(active_score_path().utf8(sample, count), count);
}

int32_t txt_unicode_score(const uint8_t* sample, uint32_t count) {
  return vellora::detect::unicode_score_of(active_score_path().unicode(sample, count), count);
}
