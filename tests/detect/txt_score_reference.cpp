/*
 * Walks a sample from its start and counts what it meets under four readings of the same bytes.
 * GBK and Big5 share one two-byte walk, steered by a small rule and weighted from txt_freq_table;
 * UTF-8 and UTF-16 have loops of their own. No state is kept between calls.
 */
#include "tests/detect/txt_score_reference.h"

#include "detect/txt_freq_table.h"

namespace vellora_test {
namespace {

using vellora::detect::DbcsCounts;
using vellora::detect::UnicodeCounts;
using vellora::detect::Utf8Counts;

constexpr bool in(uint8_t b, unsigned first, unsigned last) { return b >= first && b <= last; }
constexpr bool continuation(uint8_t b) { return in(b, 0x80, 0xBF); }

struct DbcsRule {
  uint8_t lead_first;
  uint8_t high_trail_first;
  uint8_t high_trail_column_base;
  bool gbk;
};

DbcsCounts dbcs_counts(const uint8_t* sample, uint32_t count, const DbcsRule& rule) {
  DbcsCounts c{1, 1, 1, 0};
  uint32_t i = 0;
  while (i < count) {
    const uint8_t lead = sample[i];
    if (lead <= 0x7D) {
      ++i;
      continue;
    }
    // Counted before the pair is checked, so a lead cut off by the end or followed by a bad trail
    // raises candidates but not pairs.
    ++c.candidates;
    if (i + 1 < count && in(lead, rule.lead_first, 0xFE)) {
      const uint8_t trail = sample[i + 1];
      int column = -1;
      if (in(trail, 0x40, 0x7D)) {
        column = trail - 0x40;
      } else if (in(trail, rule.high_trail_first, 0xFE)) {
        // The base leaves a gap after column 61 (trail 7D): GBK goes on at 63 (trail 80), Big5 at
        // 64 (trail A1).
        column = trail - rule.high_trail_column_base;
      }
      if (column >= 0) {
        const int row = lead - rule.lead_first;
        ++c.pairs;
        c.reference += 500;
        const int32_t w = txt_freq_table[row][column];
        // GBK adds 200 for leads B0 to D7 on top of the table's weight. Big5 adds it only in place
        // of a zero weight, for rows 3 to 36, which are leads A4 to C5.
        if (rule.gbk) {
          if (w != 0) c.weight_sum += w;
          if (in(lead, 0xB0, 0xD7)) c.weight_sum += 200;
        } else if (w != 0) {
          c.weight_sum += w;
        } else if (row >= 3 && row <= 36) {
          c.weight_sum += 200;
        }
      }
    }
    // A bad trail is stepped over with its lead and not tried as a lead itself.
    i += 2;
  }
  return c;
}

}  // namespace

DbcsCounts reference_gbk_counts(const uint8_t* sample, uint32_t count) {
  return dbcs_counts(sample, count, {0x81, 0x80, 0x41, true});
}

DbcsCounts reference_big5_counts(const uint8_t* sample, uint32_t count) {
  return dbcs_counts(sample, count, {0xA1, 0xA1, 0x61, false});
}

Utf8Counts reference_utf8_counts(const uint8_t* sample, uint32_t count) {
  Utf8Counts c{0, 0};
  uint32_t i = 0;
  while (i < count) {
    const uint8_t b = sample[i];
    if (b <= 0x7D) {
      ++c.plain_bytes;
      i += 1;
    } else if (i + 1 < count && in(b, 0xC0, 0xDF) && continuation(sample[i + 1])) {
      c.sequence_bytes += 2;
      i += 2;
    } else if (i + 2 < count && in(b, 0xE0, 0xEF) && continuation(sample[i + 1]) &&
               continuation(sample[i + 2])) {
      c.sequence_bytes += 3;
      i += 3;
    } else {
      // One byte only, so the next is tried as a start: FF C6 A1 still adds 2 sequence bytes.
      i += 1;
    }
  }
  return c;
}

UnicodeCounts reference_unicode_counts(const uint8_t* sample, uint32_t count) {
  UnicodeCounts c{false, 0};
  for (uint32_t i = 0; i < count && !c.zero_byte; ++i) {
    if (sample[i] == 0x00) {
      c.zero_byte = true;
    } else if (in(sample[i], 0x01, 0x1F) && sample[i] != 0x09 && sample[i] != 0x0A &&
               sample[i] != 0x0D) {
      ++c.control_bytes;
    }
  }
  return c;
}

}  // namespace vellora_test
