// The lane scrambler that the vector paths share (SSE4.1, AVX2, NEON). Each
// byte of a block has its own 32-bit generator lane, kept shifted left by 8
// (scramble_kernels.h), so that its keystream byte is the lane's top byte;
// all lanes jump ahead by a round at once. Two blocks of lanes run a round,
// so that the multiplies' latency overlaps, and each byte map is two nibble
// lookups. A path supplies its registers and instructions as V:
//   kLanes                 32-bit lanes a register; 4 registers make a block
//   Word, Bytes            registers of 32-bit lanes and of bytes
//   splat(x), load_lanes(p), mul_add(y, mul, add): y * mul + add per lane
//   keystream(y[4])        the lanes' top bytes, in byte order (lane_order)
//   load(p), store(p, b), exclusive_or(a, b)
//   Maps, maps(nibbles), map(b, maps): the byte map by nibble lookups
//
// Everything here has internal linkage: each path's file includes it after
// switching its instruction set on, and has its own copy built for it (a
// shared copy could carry another file's instructions into a processor that
// lacks them).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "storage/scramble_kernels.h"

namespace vellora::scramble {
namespace {

// The byte whose state lane l of register r holds, for registers of kLanes
// lanes: the order in which the paths gather the top bytes (256-bit packs
// work on each 128-bit half on its own; with 4 lanes it is simply 4 r + l).
constexpr unsigned lane_order(unsigned r, unsigned l) { return 16 * (l / 4) + 4 * r + l % 4; }

// Per lane, the jump from the starting state to its byte's state, register
// after register.
template <unsigned kLanes>
struct LaneJumps {
  uint32_t mul[4 * kLanes];
  uint32_t add[4 * kLanes];
};
template <unsigned kLanes>
constexpr LaneJumps<kLanes> lane_starts() {
  LaneJumps<kLanes> t{};
  for (unsigned r = 0; r < 4; ++r) {
    for (unsigned l = 0; l < kLanes; ++l) {
      const Jump j = shifted(jump(lane_order(r, l) + 1));
      t.mul[r * kLanes + l] = j.mul;
      t.add[r * kLanes + l] = j.add;
    }
  }
  return t;
}

template <typename V>
struct Lanes {
  typename V::Word y[4];
};

template <typename V>
struct Round {
  static constexpr unsigned kBlock = 4 * V::kLanes;
  static constexpr LaneJumps<V::kLanes> kStarts = lane_starts<V::kLanes>();
  static constexpr Jump kNext = jump(kBlock);  // the second block starts one block on
  static constexpr Jump kRound = shifted(jump(2 * kBlock));
  static constexpr Jump kRoundFrom = jump(2 * kBlock);  // the same, on the plain state
};

template <typename V>
inline Lanes<V> start(uint32_t state) {
  const typename V::Word y0 = V::splat(state << 8);
  Lanes<V> s;
  for (unsigned r = 0; r < 4; ++r) {
    s.y[r] = V::mul_add(y0, V::load_lanes(Round<V>::kStarts.mul + V::kLanes * r),
                        V::load_lanes(Round<V>::kStarts.add + V::kLanes * r));
  }
  return s;
}

template <typename V>
inline void step(Lanes<V>& s) {
  const typename V::Word mul = V::splat(Round<V>::kRound.mul);
  const typename V::Word add = V::splat(Round<V>::kRound.add);
  for (typename V::Word& y : s.y) y = V::mul_add(y, mul, add);
}

template <typename V, bool kEncode>
inline void scramble_block(uint8_t* p, Lanes<V>& s, const typename V::Maps& m) {
  const typename V::Bytes b = V::load(p);
  const typename V::Bytes k = V::keystream(s.y);
  V::store(p, kEncode ? V::exclusive_or(V::map(b, m), k) : V::map(V::exclusive_or(b, k), m));
  step(s);
}

// The whole blocks of buffer[0, length), two a round, from lanes, the lanes
// of the generator at state (start). Returns how many bytes it did; state and
// lanes are then those of the first byte left.
template <typename V, bool kEncode>
inline size_t scramble_blocks(uint8_t* buffer, size_t length, uint32_t& state, Lanes<V>& lanes,
                              const typename V::Maps& m) {
  using R = Round<V>;
  Lanes<V> next = start<V>(R::kNext.mul * state + R::kNext.add);
  size_t left = length;
  for (; left >= 2 * R::kBlock; left -= 2 * R::kBlock, buffer += 2 * R::kBlock) {
    scramble_block<V, kEncode>(buffer, lanes, m);
    scramble_block<V, kEncode>(buffer + R::kBlock, next, m);
    state = R::kRoundFrom.mul * state + R::kRoundFrom.add;
  }
  if (left >= R::kBlock) {
    scramble_block<V, kEncode>(buffer, lanes, m);
    left -= R::kBlock;
    state = R::kNext.mul * state + R::kNext.add;
    lanes = next;
  }
  return length - left;
}

// All of buffer[0, length): the whole blocks, then a last partial one
// through a copy, so that no byte past the end is touched.
template <typename V, bool kEncode>
inline void scramble_all(uint8_t* buffer, size_t length, uint32_t state) {
  const typename V::Maps m = V::maps(kEncode ? kEncodeNibbles : kDecodeNibbles);
  Lanes<V> lanes = start<V>(state);
  const size_t done = scramble_blocks<V, kEncode>(buffer, length, state, lanes, m);
  if (done < length) {
    uint8_t block[Round<V>::kBlock] = {};
    copy_short(block, buffer + done, length - done);
    scramble_block<V, kEncode>(block, lanes, m);
    copy_short(buffer + done, block, length - done);
  }
}

}  // namespace
}  // namespace vellora::scramble
