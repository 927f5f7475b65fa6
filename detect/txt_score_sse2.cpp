// The scorers' counting with SSE2, which every x86-64 processor has (and the
// Android x86 ABI requires): a range test is an add and a signed compare,
// 16 bytes at a time, and movemask gives the block's bit masks.
#if defined(__SSE2__)

#include <emmintrin.h>

#include "detect/txt_score_blocks.h"

namespace vellora::detect {
namespace {

struct Sse2 {
#if defined(__POPCNT__)
  static constexpr bool kPopcount = true;
#else
  static constexpr bool kPopcount = false;
#endif

  struct Block {
    __m128i v[4];
  };

  static Block load(const uint8_t* bytes) {
    Block b;
    for (int k = 0; k < 4; ++k) {
      b.v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    }
    return b;
  }

  // Bytes from first to last: shifted so that first lands on -128, they are
  // exactly those below last - first + 1 - 128 as signed bytes.
  template <unsigned kFirst, unsigned kLast>
  static uint64_t in_range(const Block& b) {
    static_assert(kFirst <= kLast && kLast <= 0xFF);
    if constexpr (kLast - kFirst == 0xFF) {
      return ~uint64_t{0};
    } else {
      const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - static_cast<int>(kFirst)));
      const __m128i limit =
          _mm_set1_epi8(static_cast<char>(static_cast<int>(kLast - kFirst) + 1 - 0x80));
      uint64_t mask = 0;
      for (int k = 0; k < 4; ++k) {
        const __m128i inside = _mm_cmplt_epi8(_mm_add_epi8(b.v[k], shift), limit);
        const auto bits = static_cast<uint32_t>(_mm_movemask_epi8(inside));
        mask |= static_cast<uint64_t>(bits) << (16 * k);
      }
      return mask;
    }
  }

  template <unsigned kBound>
  static bool any_at_least(const Block& b) {
    const __m128i most = _mm_max_epu8(_mm_max_epu8(b.v[0], b.v[1]), _mm_max_epu8(b.v[2], b.v[3]));
    const __m128i bound = _mm_set1_epi8(static_cast<char>(kBound));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(most, bound), most)) != 0;
  }

  template <unsigned kBound>
  static bool any_below(const Block& b) {
    const __m128i least = _mm_min_epu8(_mm_min_epu8(b.v[0], b.v[1]), _mm_min_epu8(b.v[2], b.v[3]));
    const __m128i bound = _mm_set1_epi8(static_cast<char>(kBound - 1));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, bound), least)) != 0;
  }

  // The block's slots (txt_score_blocks.h), from the bytes and the mask of
  // the valid pairs' starts. Reads bytes[0, 65).
  template <DbcsRanges R>
  static void pair_slots(const uint8_t* bytes, uint64_t valid, uint16_t* cells,
                         uint16_t* bonuses) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i low_trail_last = _mm_set1_epi8(static_cast<char>(0x7D ^ 0x80));
    const __m128i low_base = _mm_set1_epi8(0x40);
    const __m128i high_base = _mm_set1_epi8(static_cast<char>(R.high_trail_column_base));
    const __m128i lead_first = _mm_set1_epi8(static_cast<char>(R.lead_first));
    const __m128i bonus_shift = _mm_set1_epi8(static_cast<char>(0x80 - R.bonus_first));
    const __m128i bonus_limit =
        _mm_set1_epi8(static_cast<char>(R.bonus_last - R.bonus_first + 1 - 0x80));
    const __m128i columns = _mm_set1_epi16(TXT_FREQ_COLS);
    const __m128i lane_bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i ones = _mm_set1_epi16(1);
    // The lanes of the eight bytes whose bits are set in bits.
    auto lanes_of = [&](uint64_t bits) {
      const __m128i spread = _mm_set1_epi16(static_cast<int16_t>(bits & 0xFF));
      return _mm_cmpeq_epi16(_mm_and_si128(spread, lane_bits), lane_bits);
    };
    // Each slot is the sum of its two lanes, of which at most one is kept;
    // cells are below 0x8000, so the signed pack keeps them whole.
    auto slots_of = [&](__m128i low, __m128i high, uint64_t bits) {
      return _mm_packs_epi32(_mm_madd_epi16(_mm_and_si128(low, lanes_of(bits)), ones),
                             _mm_madd_epi16(_mm_and_si128(high, lanes_of(bits >> 8)), ones));
    };
    for (int k = 0; k < 4; ++k) {
      const __m128i lead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
      const __m128i trail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k + 1));
      const __m128i high_trail = _mm_cmpgt_epi8(_mm_xor_si128(trail, flip), low_trail_last);
      const __m128i base = _mm_or_si128(_mm_and_si128(high_trail, high_base),
                                        _mm_andnot_si128(high_trail, low_base));
      const __m128i column = _mm_sub_epi8(trail, base);
      const __m128i row = _mm_sub_epi8(lead, lead_first);
      const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(row, zero), columns),
                                        _mm_unpacklo_epi8(column, zero));
      const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(row, zero), columns),
                                         _mm_unpackhi_epi8(column, zero));
      const uint64_t bits = valid >> (16 * k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 8 * k), slots_of(low, high, bits));
      if constexpr (!R.bonus_for_every_pair) {
        const __m128i in_block = _mm_cmplt_epi8(_mm_add_epi8(lead, bonus_shift), bonus_limit);
        const __m128i bonus = _mm_set1_epi16(200);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bonuses + 8 * k),
                         slots_of(_mm_and_si128(_mm_unpacklo_epi8(in_block, in_block), bonus),
                                  _mm_and_si128(_mm_unpackhi_epi8(in_block, in_block), bonus),
                                  bits));
      }
    }
  }
};

}  // namespace

DbcsCounts gbk_counts_sse2(const uint8_t* sample, uint32_t count) {
  return dbcs_counts<Sse2, kGbkRanges>(sample, count);
}
DbcsCounts big5_counts_sse2(const uint8_t* sample, uint32_t count) {
  return dbcs_counts<Sse2, kBig5Ranges>(sample, count);
}
Utf8Counts utf8_counts_sse2(const uint8_t* sample, uint32_t count) {
  return utf8_counts<Sse2>(sample, count);
}
UnicodeCounts unicode_counts_sse2(const uint8_t* sample, uint32_t count) {
  return unicode_counts<Sse2>(sample, count);
}

}  // namespace vellora::detect

#endif
