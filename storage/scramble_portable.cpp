// The scrambler in plain C++, for every processor. A per-byte loop waits on
// the generator's multiply for every byte; here four lanes, one byte apart,
// each step four bytes at a time, so their multiplies overlap. (More lanes
// run out of registers on x86-64 and measure slower.)
#include "storage/scramble_kernels.h"

namespace vellora::scramble {
namespace {

constexpr size_t kLanes = 4;

// Lane j starts at the state of byte j (j + 1 steps); all lanes then move
// kLanes steps at a time. States are kept shifted (see shifted()).
constexpr std::array<Jump, kLanes> kLaneStart = [] {
  std::array<Jump, kLanes> start{};
  for (unsigned j = 0; j < kLanes; ++j) start[j] = shifted(jump(j + 1));
  return start;
}();
constexpr Jump kLaneStep = shifted(jump(kLanes));

template <bool kEncode>
uint8_t transform(uint8_t b, uint32_t shifted_state) {
  const auto k = static_cast<uint8_t>(shifted_state >> 24);
  return kEncode ? static_cast<uint8_t>(kEncodeMap[b] ^ k) : kDecodeMap[b ^ k];
}

template <bool kEncode>
void run(uint8_t* buffer, size_t length, uint32_t state) {
  uint32_t lane[kLanes];
  for (size_t j = 0; j < kLanes; ++j) lane[j] = kLaneStart[j].mul * (state << 8) + kLaneStart[j].add;

  size_t i = 0;
  for (; length - i >= kLanes; i += kLanes) {
    for (size_t j = 0; j < kLanes; ++j) {
      buffer[i + j] = transform<kEncode>(buffer[i + j], lane[j]);
      lane[j] = lane[j] * kLaneStep.mul + kLaneStep.add;
    }
  }
  for (size_t j = 0; i + j < length; ++j) buffer[i + j] = transform<kEncode>(buffer[i + j], lane[j]);
}

}  // namespace

void encode_portable(uint8_t* buffer, size_t length, uint32_t state) {
  run<true>(buffer, length, state);
}

void decode_portable(uint8_t* buffer, size_t length, uint32_t state) {
  run<false>(buffer, length, state);
}

}  // namespace vellora::scramble
