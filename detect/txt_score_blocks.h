// The scorers' counting over blocks of 64 bytes, for the vector paths (the
// encodings' byte ranges are the portable path's too). A vector path
// supplies a classifier: its Block of 64 loaded bytes, the mask of a block's
// bytes in a range (bit i for byte i), whether any byte is at least or below
// a bound, whether it counts bits with one instruction, and the table cells
// of a block's valid pairs (pair_slots, below). Everything else is here, and
// each counter comes out as the one-byte-at-a-time loops count it:
//  - GBK and Big5: the byte after a byte of 0x7E or above is never a first
//    byte. So in each run of such bytes the candidates are the run's 1st,
//    3rd, 5th... byte, and a run starts wherever the byte before it is below
//    0x7E or was skipped. Adding a run's first bit to the run clears it by
//    carrying through it; doing so for runs starting on even and on odd bits
//    separately picks every other byte of each run.
//    No two candidates are neighbours, so each two-byte slot of a block
//    (bytes 2s and 2s + 1) starts at most one valid pair. The classifier
//    gives each slot's cell (0 where no pair starts) in vectors; the table is
//    then read once a slot, without a branch or a bit search, for several
//    blocks at a time so that the reads run back to back. Every empty slot
//    reads cell 0, whose weight is taken off again at the end.
//  - UTF-8: a sequence only ever passes over continuation bytes, so every
//    other byte is a scanning position whatever came before; the counts are
//    then plain masks: plain bytes, and leads followed by continuations.
//  - UTF-16: zero bytes and stray control bytes, up to the first zero.
// The last, partial block is copied into a zeroed buffer: a zero is neither
// a lead, a trail nor a continuation, so a pair or a sequence that the count
// cuts off is not recognised, and nothing past the count is read.
//
// Everything here has internal linkage: each path's file has its own copy,
// built for its instruction set (a shared copy could carry another file's
// instructions into a processor that lacks them).
#pragma once

#include <stdint.h>
#include <string.h>

#include "detect/txt_freq_table.h"
#include "detect/txt_score_paths.h"

namespace vellora::detect {
namespace {

constexpr uint32_t kBlock = 64;
constexpr uint64_t kEvenBits = 0x5555555555555555u;

// The bits set, with the classifier's instruction for it where it has one.
// Without, the compiler would call a library routine; the few shifts and
// adds inline are faster than that call.
template <typename C>
inline int32_t popcount(uint64_t bits) {
  if constexpr (C::kPopcount) {
    return __builtin_popcountll(bits);
  } else {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int32_t>((bits * 0x0101010101010101u) >> 56);
  }
}

// Calls visit(current, next, bytes, in_sample) for each block in order, with
// the masks of the block and of the one after it (all zero after the last),
// the block's bytes and the mask of its bytes that lie below count. The last
// block, full or not, is a zero-padded copy, so a block's bytes can always be
// read one past its end. Stops early when visit returns false.
template <typename Masks, typename Classify, typename Visit>
void walk_blocks(const uint8_t* sample, uint32_t count, Classify classify, Visit visit) {
  if (count == 0) return;
  const uint32_t direct = (count - 1) / kBlock;   // blocks read in place
  const uint32_t last = count - direct * kBlock;  // 1 to kBlock bytes
  alignas(16) uint8_t tail[kBlock + 16] = {};
  memcpy(tail, sample + direct * kBlock, last);
  auto bytes_of = [&](uint32_t k) { return k < direct ? sample + k * kBlock : tail; };

  Masks current = classify(bytes_of(0));
  for (uint32_t k = 0; k <= direct; ++k) {
    const Masks next = k < direct ? classify(bytes_of(k + 1)) : Masks{};
    const uint64_t in_sample = k < direct ? ~uint64_t{0} : ~uint64_t{0} >> (kBlock - last);
    if (!visit(current, next, bytes_of(k), in_sample)) return;
    current = next;
  }
}

// The byte ranges of one double-byte encoding; the bonus range is GBK's
// first-level block (its 200 comes with every pair) or Big5's block of
// frequent characters (its 200 comes in place of a zero weight).
struct DbcsRanges {
  uint8_t lead_first;
  uint8_t high_trail_first;
  uint8_t high_trail_column_base;
  uint8_t bonus_first;
  uint8_t bonus_last;
  bool bonus_for_every_pair;
};
constexpr DbcsRanges kGbkRanges = {0x81, 0x80, 0x41, 0xB0, 0xD7, true};
constexpr DbcsRanges kBig5Ranges = {0xA1, 0xA1, 0x61, 0xA4, 0xC5, false};

struct DbcsMasks {
  uint64_t high;  // 0x7E and above
  uint64_t lead;
  uint64_t trail;  // either trail range
  uint64_t bonus;  // GBK: leads in the bonus block
};

// A block's two-byte slots, as pair_slots fills them: for each slot the cell
// of the valid pair it starts, row * TXT_FREQ_COLS + column, or 0 where it
// starts none; for Big5, in the same order, 200 where that pair's lead lies
// in the bonus block, else 0. The order of the slots is the classifier's.
constexpr uint32_t kSlots = kBlock / 2;
static_assert(TXT_FREQ_ROWS * TXT_FREQ_COLS <= 0x8000, "a cell fits a signed 16-bit lane");

// Blocks whose slots wait to be read together.
constexpr uint32_t kSlotBlocks = 8;

struct DbcsSlots {
  alignas(32) uint16_t cell[kSlotBlocks * kSlots];
  alignas(32) uint16_t bonus[kSlotBlocks * kSlots];  // Big5 only
  uint32_t blocks;
};

// The weights of the slots' cells; for Big5 a zero weight gives way to the
// slot's bonus. Four sums keep the reads independent of each other.
template <DbcsRanges R>
int32_t slot_weights(const DbcsSlots& slots, const int16_t* cells) {
  int32_t sum[4] = {};
  for (uint32_t s = 0; s < slots.blocks * kSlots; s += 4) {
    for (uint32_t k = 0; k < 4; ++k) {
      const int32_t weight = cells[slots.cell[s + k]];
      if constexpr (R.bonus_for_every_pair) {
        sum[k] += weight;
      } else {
        sum[k] += weight != 0 ? weight : slots.bonus[s + k];
      }
    }
  }
  return sum[0] + sum[1] + sum[2] + sum[3];
}

template <typename C, DbcsRanges R>
DbcsCounts dbcs_counts(const uint8_t* sample, uint32_t count) {
  auto classify = [](const uint8_t* bytes) {
    const typename C::Block b = C::load(bytes);
    if (!C::template any_at_least<0x7E>(b)) {
      // Plain text: only a low trail in the first byte can matter, to a
      // candidate at the end of the block before.
      return DbcsMasks{0, 0, bytes[0] >= 0x40 && bytes[0] <= 0x7D ? uint64_t{1} : 0, 0};
    }
    uint64_t bonus = 0;  // Big5's comes with the slots
    if constexpr (R.bonus_for_every_pair) bonus = C::template in_range<R.bonus_first, R.bonus_last>(b);
    return DbcsMasks{
        C::template in_range<0x7E, 0xFF>(b), C::template in_range<R.lead_first, 0xFE>(b),
        C::template in_range<0x40, 0x7D>(b) | C::template in_range<R.high_trail_first, 0xFE>(b),
        bonus};
  };
  int32_t candidates = 0;
  int32_t pairs = 0;
  int32_t weight_sum = 0;
  int32_t empty_slots = 0;
  const int16_t* cells = &txt_freq_table[0][0];  // cell (r, c) is r * TXT_FREQ_COLS + c
  DbcsSlots slots;
  slots.blocks = 0;
  auto weigh = [&] {
    weight_sum += slot_weights<R>(slots, cells);
    slots.blocks = 0;
  };
  uint64_t skipped = 0;  // 1: the block's first byte follows a candidate
  auto visit = [&](const DbcsMasks& m, const DbcsMasks& next, const uint8_t* bytes, uint64_t) {
    const uint64_t high = m.high & ~skipped;
    const uint64_t starts = high & ~(high << 1);
    const uint64_t past_even_runs = high + (starts & kEvenBits);
    const uint64_t past_odd_runs = high + (starts & ~kEvenBits);
    const uint64_t candidate =
        (high & ~past_even_runs & kEvenBits) | (high & ~past_odd_runs & ~kEvenBits);
    skipped = candidate >> 63;
    const uint64_t trail_after = (m.trail >> 1) | (next.trail << 63);
    const uint64_t valid = candidate & m.lead & trail_after;
    candidates += popcount<C>(candidate);
    if (valid == 0) return true;
    const int32_t block_pairs = popcount<C>(valid);
    pairs += block_pairs;
    empty_slots += static_cast<int32_t>(kSlots) - block_pairs;
    if constexpr (R.bonus_for_every_pair) weight_sum += 200 * popcount<C>(valid & m.bonus);
    C::template pair_slots<R>(bytes, valid, slots.cell + slots.blocks * kSlots,
                              slots.bonus + slots.blocks * kSlots);
    if (++slots.blocks == kSlotBlocks) weigh();
    return true;
  };
  walk_blocks<DbcsMasks>(sample, count, classify, visit);
  weigh();
  weight_sum -= empty_slots * cells[0];
  return {1 + candidates, 1 + pairs, 1 + 500 * pairs, weight_sum};
}

struct Utf8Masks {
  uint64_t plain;  // below 0x7E
  uint64_t lead2;
  uint64_t lead3;
  uint64_t continuation;
};

template <typename C>
Utf8Counts utf8_counts(const uint8_t* sample, uint32_t count) {
  auto classify = [](const uint8_t* bytes) {
    const typename C::Block b = C::load(bytes);
    if (!C::template any_at_least<0x7E>(b)) return Utf8Masks{~uint64_t{0}, 0, 0, 0};
    return Utf8Masks{C::template in_range<0x00, 0x7D>(b), C::template in_range<0xC0, 0xDF>(b),
                     C::template in_range<0xE0, 0xEF>(b), C::template in_range<0x80, 0xBF>(b)};
  };
  int32_t plain = 0;
  int32_t two_byte = 0;
  int32_t three_byte = 0;
  auto visit = [&](const Utf8Masks& m, const Utf8Masks& next, const uint8_t*, uint64_t in_sample) {
    const uint64_t continuation_1 = (m.continuation >> 1) | (next.continuation << 63);
    const uint64_t continuation_2 = (m.continuation >> 2) | (next.continuation << 62);
    plain += popcount<C>(m.plain & in_sample);
    two_byte += popcount<C>(m.lead2 & continuation_1);
    three_byte += popcount<C>(m.lead3 & continuation_1 & continuation_2);
    return true;
  };
  walk_blocks<Utf8Masks>(sample, count, classify, visit);
  return {static_cast<uint32_t>(plain), 2 * two_byte + 3 * three_byte};
}

struct UnicodeMasks {
  uint64_t zero;
  uint64_t control;  // stray control bytes
};

template <typename C>
UnicodeCounts unicode_counts(const uint8_t* sample, uint32_t count) {
  auto classify = [](const uint8_t* bytes) {
    const typename C::Block b = C::load(bytes);
    if (!C::template any_below<0x20>(b)) return UnicodeMasks{0, 0};
    const uint64_t text_controls =
        C::template in_range<0x09, 0x0A>(b) | C::template in_range<0x0D, 0x0D>(b);
    return UnicodeMasks{C::template in_range<0x00, 0x00>(b),
                        C::template in_range<0x01, 0x1F>(b) & ~text_controls};
  };
  UnicodeCounts counts{false, 0};
  auto visit = [&](const UnicodeMasks& m, const UnicodeMasks&, const uint8_t*, uint64_t in_sample) {
    if ((m.zero & in_sample) != 0) {
      counts.zero_byte = true;
      return false;
    }
    counts.control_bytes += static_cast<uint32_t>(popcount<C>(m.control & in_sample));
    return true;
  };
  walk_blocks<UnicodeMasks>(sample, count, classify, visit);
  return counts;
}

}  // namespace
}  // namespace vellora::detect
