// The definitions that the scrambler's and the CRC-16's fast paths are
// checked against: one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/crc16.h"
#include "storage/scramble.h"
#include "storage/scramble_kernels.h"
#include "tests/support/bytes.h"

namespace vellora_test {

// b scrambled (encode) or unscrambled with key, 0 meaning the default key.
inline Bytes scramble_reference(Bytes b, int32_t key, bool encode) {
  using vellora::scramble::kDecodeMap;
  using vellora::scramble::kEncodeMap;
  uint32_t x = static_cast<uint32_t>(key != 0 ? key : DATA_DEFAULT_KEY);
  for (uint8_t& byte : b) {
    x = x * 214013u + 2531011u;
    const auto k = static_cast<uint8_t>(x >> 16);
    byte = encode ? static_cast<uint8_t>(kEncodeMap[byte] ^ k) : kDecodeMap[byte ^ k];
  }
  return b;
}

// The register crc run over bytes[0, length): one table lookup per byte.
inline uint16_t crc16_reference(uint16_t crc, const uint8_t* bytes, size_t length) {
  unsigned r = crc;
  for (size_t i = 0; i < length; ++i) r = CRC16_TABLE[(r ^ bytes[i]) & 0xFFu] ^ (r >> 8);
  return static_cast<uint16_t>(r);
}

}  // namespace vellora_test
