// The scrambler with NEON, 16 bytes a step, for 32-bit ARM and AArch64.
// Each byte has its own 32-bit generator lane; all lanes jump ahead by the
// step at once, the keystream bytes are the lanes' top bytes (two unzips),
// and each byte map is two nibble lookups (vtbl). Two blocks of lanes run a
// round, so the multiply's latency overlaps.
//
// On 32-bit ARM builds without NEON in their baseline, the build compiles
// this file alone with -mfpu=neon and it is only called once the processor
// has been checked (cpu_features.h). So it uses only its own functions (all
// of internal linkage), constants and memcpy: no inline function that other
// files share may be compiled here with NEON in it.
#if defined(__aarch64__) || defined(__arm__)

#include <arm_neon.h>

#include "storage/scramble_kernels.h"

namespace vellora::scramble {
namespace {

constexpr unsigned kBlock = 16;

// Lane l of register r holds the state of byte 4 * r + l of the block.
struct LaneJumps {
  uint32_t mul[kBlock];
  uint32_t add[kBlock];
};
constexpr LaneJumps kStarts = [] {
  LaneJumps t{};
  for (unsigned i = 0; i < kBlock; ++i) {
    const Jump j = shifted(jump(i + 1));
    t.mul[i] = j.mul;
    t.add[i] = j.add;
  }
  return t;
}();
constexpr Jump kNext = jump(kBlock);
constexpr Jump kRound = shifted(jump(2 * kBlock));

struct Lanes {
  uint32x4_t y[4];
};

#if defined(__aarch64__)
using Table = uint8x16_t;
inline Table load_table(const uint8_t* t) { return vld1q_u8(t); }
inline uint8x16_t lookup(Table t, uint8x16_t index) { return vqtbl1q_u8(t, index); }
#else
using Table = uint8x8x2_t;
inline Table load_table(const uint8_t* t) { return {{vld1_u8(t), vld1_u8(t + 8)}}; }
inline uint8x16_t lookup(Table t, uint8x16_t index) {
  return vcombine_u8(vtbl2_u8(t, vget_low_u8(index)), vtbl2_u8(t, vget_high_u8(index)));
}
#endif

struct Maps {
  Table low, high;
};

inline Lanes start(uint32_t state) {
  const uint32x4_t y0 = vdupq_n_u32(state << 8);
  Lanes s;
  for (unsigned r = 0; r < 4; ++r) {
    s.y[r] = vmlaq_u32(vld1q_u32(kStarts.add + 4 * r), y0, vld1q_u32(kStarts.mul + 4 * r));
  }
  return s;
}

inline void step(Lanes& s) {
  const uint32x4_t mul = vdupq_n_u32(kRound.mul);
  const uint32x4_t add = vdupq_n_u32(kRound.add);
  for (uint32x4_t& y : s.y) y = vmlaq_u32(add, y, mul);
}

// The top byte of every lane, in byte order: the high halves, then their
// high bytes.
inline uint8x16_t keystream(const Lanes& s) {
  const uint16x8_t h01 =
      vuzpq_u16(vreinterpretq_u16_u32(s.y[0]), vreinterpretq_u16_u32(s.y[1])).val[1];
  const uint16x8_t h23 =
      vuzpq_u16(vreinterpretq_u16_u32(s.y[2]), vreinterpretq_u16_u32(s.y[3])).val[1];
  return vuzpq_u8(vreinterpretq_u8_u16(h01), vreinterpretq_u8_u16(h23)).val[1];
}

inline uint8x16_t map(uint8x16_t b, const Maps& m) {
  return veorq_u8(lookup(m.low, vandq_u8(b, vdupq_n_u8(0x0F))), lookup(m.high, vshrq_n_u8(b, 4)));
}

template <bool kEncode>
inline void block(uint8_t* p, Lanes& s, const Maps& m) {
  const uint8x16_t b = vld1q_u8(p);
  const uint8x16_t k = keystream(s);
  vst1q_u8(p, kEncode ? veorq_u8(map(b, m), k) : map(veorq_u8(b, k), m));
  step(s);
}

// A last partial block goes through a copy, so no byte past the end is touched.
template <bool kEncode>
inline void partial(uint8_t* p, size_t n, Lanes& s, const Maps& m) {
  uint8_t copy[kBlock] = {};
  copy_short(copy, p, n);
  block<kEncode>(copy, s, m);
  copy_short(p, copy, n);
}

template <bool kEncode>
void run(uint8_t* buffer, size_t length, uint32_t state) {
  const NibbleMaps& nibbles = kEncode ? kEncodeNibbles : kDecodeNibbles;
  const Maps m = {load_table(nibbles.low), load_table(nibbles.high)};
  Lanes a = start(state);
  Lanes b = start(kNext.mul * state + kNext.add);

  for (; length >= 2 * kBlock; length -= 2 * kBlock, buffer += 2 * kBlock) {
    block<kEncode>(buffer, a, m);
    block<kEncode>(buffer + kBlock, b, m);
  }
  if (length >= kBlock) {
    block<kEncode>(buffer, a, m);
    buffer += kBlock;
    length -= kBlock;
    a = b;
  }
  if (length > 0) partial<kEncode>(buffer, length, a, m);
}

}  // namespace

void encode_neon(uint8_t* buffer, size_t length, uint32_t state) { run<true>(buffer, length, state); }
void decode_neon(uint8_t* buffer, size_t length, uint32_t state) { run<false>(buffer, length, state); }

}  // namespace vellora::scramble

#endif
