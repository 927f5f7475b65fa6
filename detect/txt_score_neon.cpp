// The scorers' counting with NEON, for 32-bit ARM and AArch64: a range test
// is a subtract and an unsigned compare, 16 bytes at a time, and pairwise
// adds of the lanes' bit weights give the block's bit masks.
//
// On 32-bit ARM builds without NEON in their baseline, the build compiles
// this file alone with -mfpu=neon and it only runs once the processor has
// been checked; everything it uses is its own (internal linkage) or memcpy.
#if defined(__aarch64__) || defined(__arm__)

#include <arm_neon.h>

#include "detect/txt_score_blocks.h"

namespace vellora::detect {
namespace {

struct Neon {
  struct Block {
    uint8x16_t v[4];
  };

  static Block load(const uint8_t* bytes) {
    return {{vld1q_u8(bytes), vld1q_u8(bytes + 16), vld1q_u8(bytes + 32), vld1q_u8(bytes + 48)}};
  }

  // Lanes of 0xFF or 0 to one bit per byte: each lane keeps the bit of its
  // place in its group of eight, and three rounds of pairwise adds sum each
  // group into one byte.
  static uint64_t bits_of(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3) {
    const uint8x16_t weights = vreinterpretq_u8_u64(vdupq_n_u64(0x8040201008040201u));
    m0 = vandq_u8(m0, weights);
    m1 = vandq_u8(m1, weights);
    m2 = vandq_u8(m2, weights);
    m3 = vandq_u8(m3, weights);
    const uint8x8_t s0 = vpadd_u8(vget_low_u8(m0), vget_high_u8(m0));
    const uint8x8_t s1 = vpadd_u8(vget_low_u8(m1), vget_high_u8(m1));
    const uint8x8_t s2 = vpadd_u8(vget_low_u8(m2), vget_high_u8(m2));
    const uint8x8_t s3 = vpadd_u8(vget_low_u8(m3), vget_high_u8(m3));
    const uint8x8_t bytes = vpadd_u8(vpadd_u8(s0, s1), vpadd_u8(s2, s3));
    return vget_lane_u64(vreinterpret_u64_u8(bytes), 0);
  }

  template <unsigned kFirst, unsigned kLast>
  static uint64_t in_range(const Block& b) {
    static_assert(kFirst <= kLast && kLast <= 0xFF);
    if constexpr (kLast - kFirst == 0xFF) {
      return ~uint64_t{0};
    } else {
      const uint8x16_t first = vdupq_n_u8(static_cast<uint8_t>(kFirst));
      const uint8x16_t span = vdupq_n_u8(static_cast<uint8_t>(kLast - kFirst));
      auto inside = [&](uint8x16_t v) { return vcleq_u8(vsubq_u8(v, first), span); };
      return bits_of(inside(b.v[0]), inside(b.v[1]), inside(b.v[2]), inside(b.v[3]));
    }
  }

  static bool any_lane(uint8x16_t m) {
    const uint8x8_t folded = vorr_u8(vget_low_u8(m), vget_high_u8(m));
    return vget_lane_u64(vreinterpret_u64_u8(folded), 0) != 0;
  }

  template <unsigned kBound>
  static bool any_at_least(const Block& b) {
    const uint8x16_t most = vmaxq_u8(vmaxq_u8(b.v[0], b.v[1]), vmaxq_u8(b.v[2], b.v[3]));
    return any_lane(vcgeq_u8(most, vdupq_n_u8(static_cast<uint8_t>(kBound))));
  }

  template <unsigned kBound>
  static bool any_below(const Block& b) {
    const uint8x16_t least = vminq_u8(vminq_u8(b.v[0], b.v[1]), vminq_u8(b.v[2], b.v[3]));
    return any_lane(vcltq_u8(least, vdupq_n_u8(static_cast<uint8_t>(kBound))));
  }

  // Row * TXT_FREQ_COLS + column, plus 0x8000 for a lead in the bonus block;
  // meaningless where the two bytes form no valid pair. Reads bytes[0, 65).
  template <DbcsRanges R>
  static void pair_cells(const uint8_t* bytes, uint16_t* cells) {
    const uint16x8_t columns = vdupq_n_u16(TXT_FREQ_COLS);
    for (int k = 0; k < 4; ++k) {
      const uint8x16_t lead = vld1q_u8(bytes + 16 * k);
      const uint8x16_t trail = vld1q_u8(bytes + 16 * k + 1);
      const uint8x16_t high_trail = vcgtq_u8(trail, vdupq_n_u8(0x7D));
      const uint8x16_t base =
          vbslq_u8(high_trail, vdupq_n_u8(R.high_trail_column_base), vdupq_n_u8(0x40));
      const uint8x16_t column = vsubq_u8(trail, base);
      const uint8x16_t row = vsubq_u8(lead, vdupq_n_u8(R.lead_first));
      const uint8x16_t bonus =
          vandq_u8(vcleq_u8(vsubq_u8(lead, vdupq_n_u8(R.bonus_first)),
                            vdupq_n_u8(static_cast<uint8_t>(R.bonus_last - R.bonus_first))),
                   vdupq_n_u8(0x80));
      // Each column with its bonus flag as the high byte, plus row * columns.
      const uint8x16x2_t flagged = vzipq_u8(column, bonus);
      const uint16x8_t low =
          vmlaq_u16(vreinterpretq_u16_u8(flagged.val[0]), vmovl_u8(vget_low_u8(row)), columns);
      const uint16x8_t high =
          vmlaq_u16(vreinterpretq_u16_u8(flagged.val[1]), vmovl_u8(vget_high_u8(row)), columns);
      vst1q_u16(cells + 16 * k, low);
      vst1q_u16(cells + 16 * k + 8, high);
    }
  }
};

}  // namespace

DbcsCounts gbk_counts_neon(const uint8_t* sample, uint32_t count) {
  return dbcs_counts<Neon, kGbkRanges>(sample, count);
}
DbcsCounts big5_counts_neon(const uint8_t* sample, uint32_t count) {
  return dbcs_counts<Neon, kBig5Ranges>(sample, count);
}
Utf8Counts utf8_counts_neon(const uint8_t* sample, uint32_t count) {
  return utf8_counts<Neon>(sample, count);
}
UnicodeCounts unicode_counts_neon(const uint8_t* sample, uint32_t count) {
  return unicode_counts<Neon>(sample, count);
}

}  // namespace vellora::detect

#endif
