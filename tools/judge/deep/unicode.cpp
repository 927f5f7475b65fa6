#include "tools/judge/deep/unicode.h"

namespace vellora::tool::deeper {
namespace {

// The other byte order's reading, where it decoded, as the runner-up.
const Candidate* clean_or_null(const Candidate& c) { return c.reading.clean ? &c : nullptr; }

// Whether the bytes' first units have the form of UTF-32 in one byte order:
// code points up to U+10FFFF, so the top byte zero and the next at most 0x10.
bool utf32_shaped(const uint8_t* bytes, size_t size, bool big) {
  const size_t units = (size < kHead ? size : kHead) / 4;
  if (units == 0) return false;
  for (size_t i = 0; i < units; ++i) {
    const uint8_t* unit = bytes + 4 * i;
    const uint8_t top = big ? unit[0] : unit[3];
    const uint8_t plane = big ? unit[1] : unit[2];
    if (top != 0 || plane > 0x10) return false;
  }
  return true;
}

}  // namespace

void read_utf16(const uint8_t* bytes, size_t size, bool more_follows, Candidate out[2]) {
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  const bool cut = span < size || more_follows;
  out[0] = candidate(kUtf16le, kEveryModel, bytes, span, cut, 0, 2);
  out[1] = candidate(kUtf16be, kEveryModel, bytes, span, cut, 0, 2);
}

bool by_utf16(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows, bool weakly) {
  Candidate order[2];
  read_utf16(bytes, size, more_follows, order);
  // Weakly: it decodes, reads better as text than as bytes, and no more
  // than one character in two is one that no text holds (a catalogue's
  // message may begin with a BEL; a run of zero bytes is no text).
  const auto counts = [weakly](const Candidate& c) {
    const bool decodes = c.reading.clean && c.evidence > 0 &&
                         c.reading.score.impossible * 2 < characters(c.reading);
    return c.reading.clean && (c.text || (weakly && decodes));
  };
  const bool little_counts = counts(order[0]);
  const bool big_counts = counts(order[1]);
  if (!little_counts && !big_counts) return false;
  const bool big_wins = big_counts && (!little_counts || ahead(order[1], order[0]));
  answer_utf16(deep, order[big_wins ? 1 : 0], clean_or_null(order[big_wins ? 0 : 1]));
  return true;
}

bool by_utf16_over_ascii(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  if (size < 2 || (size % 2 != 0 && !more_follows)) return false;
  Candidate order[2];
  read_utf16(bytes, size, more_follows, order);
  const bool big_wins = ahead(order[1], order[0]);
  const Candidate& best = order[big_wins ? 1 : 0];
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  const int32_t as_ascii = bytes_cost(bytes, span);
  if (!best.reading.clean || !best.text || best.cost >= as_ascii) return false;
  if (bits(as_ascii - best.cost) < kCloseBits) {
    // Read as UTF-16, the bytes cost less, but not clearly: ASCII, as a
    // close call with it.
    deep.runner_up = best.charset;
    deep.margin = bits(as_ascii - best.cost);
    deep.close = true;
    return true;
  }
  answer_utf16(deep, best, clean_or_null(order[big_wins ? 0 : 1]));
  // A few units could as well be a few ASCII letters.
  deep.close = deep.close || size < 8;
  return true;
}

bool by_utf32(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  if (size % 4 != 0 && !more_follows) return false;
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  for (const bool big : {false, true}) {
    if (!utf32_shaped(bytes, size, big)) continue;
    const Charset& charset = big ? kUtf32be : kUtf32le;
    // The form is the evidence: every unit a code point, hardly any of them
    // one that text does not hold (a control, private use, an unassigned
    // block).
    const Candidate c = candidate(charset, kEveryModel, bytes, span, true, 0, 4);
    if (!c.reading.clean || !c.text) continue;
    answer_with(deep, c, nullptr);
    return true;
  }
  return false;
}

}  // namespace vellora::tool::deeper
