// CRC-16/X-25 of a byte buffer, the checksum that guards CRC data files.
//
//   width=16 poly=0x1021 init=0xffff refin=true refout=true xorout=0xffff
//   check=0x906e residue=0xf0b8 name="CRC-16/IBM-SDLC" (alias CRC-16/ISO-HDLC, X-25)
#pragma once

#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
#include <array>

// The reflected polynomial: 0x1021 with its 16 bits in reverse order.
inline constexpr uint16_t CRC16_POLY_REFLECTED = 0x8408;

// Byte-wise table: entry n is the register after eight right shifts from n,
// each XORing in the polynomial when the bit shifted out is 1. Built by the
// compiler, so it sits in read-only data and costs nothing at load time.
inline constexpr std::array<uint16_t, 256> CRC16_TABLE = [] {
  std::array<uint16_t, 256> table{};
  for (unsigned n = 0; n < 256; ++n) {
    unsigned r = n;
    for (int step = 0; step < 8; ++step) {
      r = (r & 1u) != 0 ? (r >> 1) ^ CRC16_POLY_REFLECTED : r >> 1;
    }
    table[n] = static_cast<uint16_t>(r);
  }
  return table;
}();

extern "C" {
#endif

// The checksum of buffer[0, length), 0 to 0xFFFF (upper 16 bits zero).
// Reads nothing from index length on. A length of 0 gives 0, the CRC of no
// bytes, whatever the pointer; a negative length gives 0 as well and reads
// nothing. Runs the fastest implementation the processor supports, chosen
// on the first call (crc16_paths.h); every one gives the table's result.
VELLORA_EXPORT int32_t crc16_get_value(const uint8_t* buffer, int32_t length);

#ifdef __cplusplus
}
#endif
