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
#if defined(__aarch64__)
  static constexpr bool kPopcount = true;
#else
  static constexpr bool kPopcount = false;
#endif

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

  // The block's slots (txt_score_blocks.h), from the bytes and the mask of
  // the valid pairs' starts. Reads bytes[0, 65).
  template <DbcsRanges R>
  static void pair_slots(const uint8_t* bytes, uint64_t valid, uint16_t* cells,
                         uint16_t* bonuses) {
    const uint16x8_t columns = vdupq_n_u16(TXT_FREQ_COLS);
    const uint16x8_t lane_bits = vreinterpretq_u16_u64(
        vcombine_u64(vcreate_u64(0x0008000400020001u), vcreate_u64(0x0080004000200010u)));
    // Each slot is the sum of its two lanes, of which at most one is kept:
    // those of the eight bytes whose bits are set in bits.
    auto slots_of = [&](uint16x8_t low, uint16x8_t high, uint64_t bits) {
      low = vandq_u16(low, vtstq_u16(vdupq_n_u16(static_cast<uint16_t>(bits & 0xFF)), lane_bits));
      high = vandq_u16(high,
                       vtstq_u16(vdupq_n_u16(static_cast<uint16_t>((bits >> 8) & 0xFF)), lane_bits));
      return vcombine_u16(vpadd_u16(vget_low_u16(low), vget_high_u16(low)),
                          vpadd_u16(vget_low_u16(high), vget_high_u16(high)));
    };
    for (int k = 0; k < 4; ++k) {
      const uint8x16_t lead = vld1q_u8(bytes + 16 * k);
      const uint8x16_t trail = vld1q_u8(bytes + 16 * k + 1);
      const uint8x16_t high_trail = vcgtq_u8(trail, vdupq_n_u8(0x7D));
      const uint8x16_t base =
          vbslq_u8(high_trail, vdupq_n_u8(R.high_trail_column_base), vdupq_n_u8(0x40));
      const uint8x16_t column = vsubq_u8(trail, base);
      const uint8x16_t row = vsubq_u8(lead, vdupq_n_u8(R.lead_first));
      const uint16x8_t low =
          vmlaq_u16(vmovl_u8(vget_low_u8(column)), vmovl_u8(vget_low_u8(row)), columns);
      const uint16x8_t high =
          vmlaq_u16(vmovl_u8(vget_high_u8(column)), vmovl_u8(vget_high_u8(row)), columns);
      const uint64_t bits = valid >> (16 * k);
      vst1q_u16(cells + 8 * k, slots_of(low, high, bits));
      if constexpr (!R.bonus_for_every_pair) {
        // 0xFF where the lead is in the bonus block: widened, 200 or 0.
        const uint8x16_t in_block =
            vcleq_u8(vsubq_u8(lead, vdupq_n_u8(R.bonus_first)),
                     vdupq_n_u8(static_cast<uint8_t>(R.bonus_last - R.bonus_first)));
        const uint16x8_t bonus = vdupq_n_u16(200);
        vst1q_u16(bonuses + 8 * k,
                  slots_of(vandq_u16(vmovl_u8(vget_low_u8(in_block)), bonus),
                           vandq_u16(vmovl_u8(vget_high_u8(in_block)), bonus), bits));
      }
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
