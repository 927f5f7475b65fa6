// The scorers' counting in plain C++, for any processor: the loops of the
// scorers' definitions, byte after byte, except that where a scanning
// position holds a plain byte the loop passes over the whole words of eight
// that follow with nothing to count in them (runs of ASCII text).
#include <string.h>

#include "detect/txt_freq_table.h"
#include "detect/txt_score_blocks.h"
#include "detect/txt_score_paths.h"

namespace vellora::detect {
namespace {

constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t word_at(const uint8_t* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
  return word;
}

// Bit 7 set in each byte of word that is k or above. Exact for every byte:
// the low seven bits plus at most 0x80 never carry into the next byte.
template <unsigned k>
constexpr uint64_t at_least(uint64_t word) {
  static_assert(k >= 1 && k <= 0xFF);
  if constexpr (k <= 0x80) {
    return (((word & ~kHighBits) + kLowBits * (0x80 - k)) | word) & kHighBits;
  } else {
    return (((word & ~kHighBits) + kLowBits * (0x100 - k)) & word) & kHighBits;
  }
}
static_assert(at_least<0x7E>(0x7D7D7D7D7D7D7D7Du) == 0);
static_assert(at_least<0x7E>(0x00FF7E7D00000000u) == 0x0080800000000000u);
static_assert(at_least<0xA1>(0xA0A1FF0000000000u) == 0x0080800000000000u);

// Whole words of bytes below 0x7E from i on, as far as count allows.
uint32_t past_plain_words(const uint8_t* sample, uint32_t count, uint32_t i) {
  while (count - i >= 8 && at_least<0x7E>(word_at(sample + i)) == 0) i += 8;
  return i;
}

constexpr bool in(uint8_t b, unsigned first, unsigned last) { return b >= first && b <= last; }
constexpr bool continuation(uint8_t b) { return in(b, 0x80, 0xBF); }

template <DbcsRanges R>
DbcsCounts bytewise_dbcs_counts(const uint8_t* sample, uint32_t count) {
  const int16_t (*table)[TXT_FREQ_COLS] = txt_freq_table;
  DbcsCounts c{1, 1, 1, 0};
  uint32_t i = 0;
  while (i < count) {
    const uint8_t lead = sample[i];
    if (lead <= 0x7D) {
      i = past_plain_words(sample, count, i + 1);
      continue;
    }
    ++c.candidates;
    if (i + 1 < count && in(lead, R.lead_first, 0xFE)) {
      const uint8_t trail = sample[i + 1];
      int column = -1;
      if (in(trail, 0x40, 0x7D)) {
        column = trail - 0x40;
      } else if (in(trail, R.high_trail_first, 0xFE)) {
        column = trail - R.high_trail_column_base;
      }
      if (column >= 0) {
        ++c.pairs;
        c.reference += 500;
        const int32_t weight = table[lead - R.lead_first][column];
        const int32_t bonus = in(lead, R.bonus_first, R.bonus_last) ? 200 : 0;
        if constexpr (R.bonus_for_every_pair) {
          c.weight_sum += weight + bonus;
        } else {
          c.weight_sum += weight != 0 ? weight : bonus;
        }
      }
    }
    i += 2;  // the byte after a candidate is never a first byte
  }
  return c;
}

}  // namespace

DbcsCounts gbk_counts_portable(const uint8_t* sample, uint32_t count) {
  return bytewise_dbcs_counts<kGbkRanges>(sample, count);
}

DbcsCounts big5_counts_portable(const uint8_t* sample, uint32_t count) {
  return bytewise_dbcs_counts<kBig5Ranges>(sample, count);
}

Utf8Counts utf8_counts_portable(const uint8_t* sample, uint32_t count) {
  Utf8Counts c{0, 0};
  uint32_t i = 0;
  while (i < count) {
    const uint8_t b = sample[i];
    if (b <= 0x7D) {
      const uint32_t next = past_plain_words(sample, count, i + 1);
      c.plain_bytes += next - i;
      i = next;
    } else if (i + 1 < count && in(b, 0xC0, 0xDF) && continuation(sample[i + 1])) {
      c.sequence_bytes += 2;
      i += 2;
    } else if (i + 2 < count && in(b, 0xE0, 0xEF) && continuation(sample[i + 1]) &&
               continuation(sample[i + 2])) {
      c.sequence_bytes += 3;
      i += 3;
    } else {
      i += 1;
    }
  }
  return c;
}

UnicodeCounts unicode_counts_portable(const uint8_t* sample, uint32_t count) {
  UnicodeCounts c{false, 0};
  uint32_t i = 0;
  while (i < count) {
    // Words with no byte below 0x20 hold neither a zero nor a control byte.
    if (count - i >= 8 && at_least<0x20>(word_at(sample + i)) == kHighBits) {
      i += 8;
      continue;
    }
    const uint8_t b = sample[i++];
    if (b == 0x00) {
      c.zero_byte = true;
      break;
    }
    if (in(b, 0x01, 0x1F) && b != 0x09 && b != 0x0A && b != 0x0D) ++c.control_bytes;
  }
  return c;
}

}  // namespace vellora::detect
