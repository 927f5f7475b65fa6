// The scorers' counting with AVX2, with POPCNT and BMI1/BMI2 for the bit
// masks: a block of 64 bytes is two registers, a range test is an add and a
// signed compare (or one saturating add for the ranges that end at 0xFF),
// and the pairs' cells are computed 16 at a time in 16-bit lanes.
//
// The build targets the baseline processor: everything from the block
// counting on is compiled for these extensions (base/target.h), and only
// runs once the processor has been checked (cpu_features.h). Every header
// but txt_score_blocks.h is included before, so that no inline function
// another file may share (memcpy, the standard library) is built with them;
// txt_score_blocks.h has internal linkage throughout.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include "base/target.h"
#include "detect/txt_freq_table.h"
#include "detect/txt_score_paths.h"

VELLORA_TARGET_BEGIN("avx2,bmi,bmi2,popcnt")

#include "detect/txt_score_blocks.h"

namespace vellora::detect {
namespace {

struct Avx2 {
  static constexpr bool kPopcount = true;

  struct Block {
    __m256i v[2];
  };

  static Block load(const uint8_t* bytes) {
    return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes)),
             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32))}};
  }

  // The top bits of the 64 bytes of two registers.
  static uint64_t bits_of(__m256i low, __m256i high) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }

  // Bytes from first to last. Up to 0xFF from first <= 0x80, they are those
  // whose top bit a saturating add of 0x80 - first sets; otherwise, shifted
  // so that first lands on -128, those below last - first + 1 - 128 as
  // signed bytes.
  template <unsigned kFirst, unsigned kLast>
  static uint64_t in_range(const Block& b) {
    static_assert(kFirst <= kLast && kLast <= 0xFF);
    if constexpr (kLast - kFirst == 0xFF) {
      return ~uint64_t{0};
    } else if constexpr (kLast == 0xFF && kFirst <= 0x80) {
      const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - kFirst));
      return bits_of(_mm256_adds_epu8(b.v[0], shift), _mm256_adds_epu8(b.v[1], shift));
    } else {
      const __m256i shift = _mm256_set1_epi8(static_cast<char>(0x80 - static_cast<int>(kFirst)));
      const __m256i limit =
          _mm256_set1_epi8(static_cast<char>(static_cast<int>(kLast - kFirst) + 1 - 0x80));
      auto inside = [&](__m256i v) { return _mm256_cmpgt_epi8(limit, _mm256_add_epi8(v, shift)); };
      return bits_of(inside(b.v[0]), inside(b.v[1]));
    }
  }

  template <unsigned kBound>
  static bool any_at_least(const Block& b) {
    const __m256i most = _mm256_max_epu8(b.v[0], b.v[1]);
    const __m256i bound = _mm256_set1_epi8(static_cast<char>(kBound));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(most, bound), most)) != 0;
  }

  template <unsigned kBound>
  static bool any_below(const Block& b) {
    const __m256i least = _mm256_min_epu8(b.v[0], b.v[1]);
    const __m256i bound = _mm256_set1_epi8(static_cast<char>(kBound - 1));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(least, bound), least)) != 0;
  }

  // The block's slots (txt_score_blocks.h), from the bytes and the mask of
  // the valid pairs' starts. Reads bytes[0, 65).
  template <DbcsRanges R>
  static void pair_slots(const uint8_t* bytes, uint64_t valid, uint16_t* cells,
                         uint16_t* bonuses) {
    const __m256i columns = _mm256_set1_epi16(TXT_FREQ_COLS);
    const __m256i low_trail_last = _mm256_set1_epi16(0x7D);
    const __m256i high_shift = _mm256_set1_epi16(R.high_trail_column_base - 0x40);
    const __m256i origin =
        _mm256_set1_epi16(static_cast<int16_t>(0x40 + R.lead_first * TXT_FREQ_COLS));
    const __m256i bonus_below = _mm256_set1_epi16(R.bonus_first - 1);
    const __m256i bonus_above = _mm256_set1_epi16(R.bonus_last + 1);
    const __m256i bonus = _mm256_set1_epi16(200);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i lane_bits =
        _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
                          static_cast<int16_t>(0x8000));
    // Each slot is the sum of its two lanes, of which at most one is kept:
    // those of the 16 bytes whose bits are set in bits. Eight slots.
    auto slots_of = [&](__m256i lanes, uint64_t bits) {
      const __m256i spread = _mm256_set1_epi16(static_cast<int16_t>(bits & 0xFFFF));
      const __m256i kept = _mm256_cmpeq_epi16(_mm256_and_si256(spread, lane_bits), lane_bits);
      return _mm256_madd_epi16(_mm256_and_si256(lanes, kept), ones);
    };
    __m256i cell_slots[4];
    __m256i bonus_slots[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i lead =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)));
      const __m256i trail = _mm256_cvtepu8_epi16(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k + 1)));
      // (lead - first) * columns + trail - its column base.
      const __m256i high = _mm256_and_si256(_mm256_cmpgt_epi16(trail, low_trail_last), high_shift);
      const __m256i cell = _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lead, columns), trail),
                                            _mm256_add_epi16(origin, high));
      const uint64_t bits = valid >> (16 * k);
      cell_slots[k] = slots_of(cell, bits);
      if constexpr (!R.bonus_for_every_pair) {
        const __m256i in_block = _mm256_and_si256(_mm256_cmpgt_epi16(lead, bonus_below),
                                                  _mm256_cmpgt_epi16(bonus_above, lead));
        bonus_slots[k] = slots_of(_mm256_and_si256(in_block, bonus), bits);
      }
    }
    // Packed to 16 bits in pairs of registers, the order the packs' own;
    // cells are below 0x8000, so the signed pack keeps them whole.
    for (int k = 0; k < 4; k += 2) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells + 8 * k),
                          _mm256_packs_epi32(cell_slots[k], cell_slots[k + 1]));
      if constexpr (!R.bonus_for_every_pair) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bonuses + 8 * k),
                            _mm256_packs_epi32(bonus_slots[k], bonus_slots[k + 1]));
      }
    }
  }
};

}  // namespace

DbcsCounts gbk_counts_avx2(const uint8_t* sample, uint32_t count) {
  return dbcs_counts<Avx2, kGbkRanges>(sample, count);
}
DbcsCounts big5_counts_avx2(const uint8_t* sample, uint32_t count) {
  return dbcs_counts<Avx2, kBig5Ranges>(sample, count);
}
Utf8Counts utf8_counts_avx2(const uint8_t* sample, uint32_t count) {
  return utf8_counts<Avx2>(sample, count);
}
UnicodeCounts unicode_counts_avx2(const uint8_t* sample, uint32_t count) {
  return unicode_counts<Avx2>(sample, count);
}

}  // namespace vellora::detect

VELLORA_TARGET_END

#endif
