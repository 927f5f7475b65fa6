// GBK and Big5 scoring. Every byte of 0x7E or above is taken as the lead of a
// double-byte character; the score adds the share of leads that form a valid
// pair with the next byte (up to 50) to the table weight per pair, which
// grows with how common the characters are.

#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"

namespace {

// Byte ranges of one encoding. Leads and high trails end at 0xFE; low trails
// run 0x40-0x7D in both (0x7E is taken as no trail).
struct DbcsRanges {
  uint8_t lead_first;
  uint8_t high_trail_first;
  uint8_t high_trail_column_base;  // column = trail - base for a high trail
};

constexpr DbcsRanges kGbk = {0x81, 0x80, 0x41};
constexpr DbcsRanges kBig5 = {0xA1, 0xA1, 0x61};

constexpr bool in(uint8_t b, unsigned first, unsigned last) { return b >= first && b <= last; }

// What one valid pair adds to the weight sum, given its lead, its row and its
// table weight.
using PairValue = int32_t (*)(uint8_t lead, int row, int32_t weight);

// GBK: 200 more for every pair in GB2312's first-level block (leads B0-D7),
// whatever the weight.
int32_t gbk_pair_value(uint8_t lead, int, int32_t weight) {
  return weight + (in(lead, 0xB0, 0xD7) ? 200 : 0);
}

// Big5: 200 in place of a zero weight within the frequent-character block
// (leads A4-C5).
int32_t big5_pair_value(uint8_t, int row, int32_t weight) {
  if (weight != 0) return weight;
  return row >= 3 && row <= 36 ? 200 : 0;
}

int32_t dbcs_score(const uint8_t* sample, uint32_t count, const DbcsRanges& ranges,
                   PairValue pair_value) {
  int32_t candidates = 1;
  int32_t pairs = 1;
  int32_t reference = 1;
  int32_t weight_sum = 0;
  uint32_t i = 0;
  while (i < count) {
    const uint8_t lead = sample[i];
    if (lead <= 0x7D) {
      ++i;
      continue;
    }
    ++candidates;
    if (i + 1 < count && in(lead, ranges.lead_first, 0xFE)) {
      const uint8_t trail = sample[i + 1];
      int column = -1;
      if (in(trail, 0x40, 0x7D)) {
        column = trail - 0x40;
      } else if (in(trail, ranges.high_trail_first, 0xFE)) {
        column = trail - ranges.high_trail_column_base;
      }
      if (column >= 0) {
        const int row = lead - ranges.lead_first;
        ++pairs;
        reference += 500;
        weight_sum += pair_value(lead, row, txt_freq_table[row][column]);
      }
    }
    // The byte after a candidate is never a lead, paired or not.
    i += 2;
  }
  const double frequency = static_cast<double>(weight_sum) * 50.0 / static_cast<double>(reference);
  const double range = static_cast<double>(pairs) * 50.0 / static_cast<double>(candidates);
  return static_cast<int32_t>(frequency + range);
}

}  // namespace

int32_t txt_gbk_score(const uint8_t* sample, uint32_t count) {
  return dbcs_score(sample, count, kGbk, gbk_pair_value);
}

int32_t txt_big5_score(const uint8_t* sample, uint32_t count) {
  return dbcs_score(sample, count, kBig5, big5_pair_value);
}
