// The scrambler with NEON, 16 bytes a block, for 32-bit ARM and AArch64
// (scramble_lanes.h): the keystream bytes are the lanes' top bytes (two
// unzips), and each byte map is two nibble lookups (vtbl).
//
// On 32-bit ARM builds without NEON in their baseline, the build compiles
// this file alone with -mfpu=neon and it is only called once the processor
// has been checked (cpu_features.h). So it uses only its own functions (all
// of internal linkage, scramble_lanes.h's too), constants and memcpy: no
// inline function that other files share may be compiled here with NEON in it.
#if defined(__aarch64__) || defined(__arm__)

#include <arm_neon.h>

#include "storage/scramble_kernels.h"
#include "storage/scramble_lanes.h"

namespace vellora::scramble {
namespace {

struct Neon {
  static constexpr unsigned kLanes = 4;
  using Word = uint32x4_t;
  using Bytes = uint8x16_t;

#if defined(__aarch64__)
  using Table = uint8x16_t;
  static Table load_table(const uint8_t* t) { return vld1q_u8(t); }
  static uint8x16_t lookup(Table t, uint8x16_t index) { return vqtbl1q_u8(t, index); }
#else
  using Table = uint8x8x2_t;
  static Table load_table(const uint8_t* t) { return {{vld1_u8(t), vld1_u8(t + 8)}}; }
  static uint8x16_t lookup(Table t, uint8x16_t index) {
    return vcombine_u8(vtbl2_u8(t, vget_low_u8(index)), vtbl2_u8(t, vget_high_u8(index)));
  }
#endif
  struct Maps {
    Table low, high;
  };

  static uint32x4_t splat(uint32_t x) { return vdupq_n_u32(x); }
  static uint32x4_t load_lanes(const uint32_t* p) { return vld1q_u32(p); }
  static uint32x4_t mul_add(uint32x4_t y, uint32x4_t mul, uint32x4_t add) {
    return vmlaq_u32(add, y, mul);
  }

  // The top byte of every lane, in byte order: the high halves, then their
  // high bytes.
  static uint8x16_t keystream(const uint32x4_t (&y)[4]) {
    const uint16x8_t h01 =
        vuzpq_u16(vreinterpretq_u16_u32(y[0]), vreinterpretq_u16_u32(y[1])).val[1];
    const uint16x8_t h23 =
        vuzpq_u16(vreinterpretq_u16_u32(y[2]), vreinterpretq_u16_u32(y[3])).val[1];
    return vuzpq_u8(vreinterpretq_u8_u16(h01), vreinterpretq_u8_u16(h23)).val[1];
  }

  static uint8x16_t load(const uint8_t* p) { return vld1q_u8(p); }
  static void store(uint8_t* p, uint8x16_t b) { vst1q_u8(p, b); }
  static uint8x16_t exclusive_or(uint8x16_t a, uint8x16_t b) { return veorq_u8(a, b); }

  static Maps maps(const NibbleMaps& t) { return {load_table(t.low), load_table(t.high)}; }
  static uint8x16_t map(uint8x16_t b, const Maps& m) {
    return veorq_u8(lookup(m.low, vandq_u8(b, vdupq_n_u8(0x0F))), lookup(m.high, vshrq_n_u8(b, 4)));
  }
};

}  // namespace

void encode_neon(uint8_t* buffer, size_t length, uint32_t state) {
  scramble_all<Neon, true>(buffer, length, state);
}
void decode_neon(uint8_t* buffer, size_t length, uint32_t state) {
  scramble_all<Neon, false>(buffer, length, state);
}

}  // namespace vellora::scramble

#endif
