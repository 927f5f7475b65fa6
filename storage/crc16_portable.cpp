// CRC-16 in plain C++, for every processor: slicing by 16. The byte-wise loop
// waits on a table load for every byte; here 14 of every 16 lookups do not
// depend on the register and are XORed together first, so the chain from one
// block to the next is only the two that do. Written out in full, so that
// the speed does not hang on the optimiser's unrolling.
#include <string.h>

#include "storage/crc16_kernels.h"

namespace vellora::crc16 {
namespace {

uint32_t load_le32(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  return w;
}

}  // namespace

uint16_t update_slice16(uint16_t crc, const uint8_t* bytes, size_t length) {
  const auto& t = kSliceTables.t;
  unsigned r = crc;
  for (; length >= 16; bytes += 16, length -= 16) {
    // Bytes 4 to 11 come out of two word loads, the others are loaded one by
    // one: on x86-64 that balance of loads and shifts measured fastest.
    const uint32_t a = load_le32(bytes + 4);
    const uint32_t b = load_le32(bytes + 8);
    const unsigned rest = t[13][bytes[2]] ^ t[12][bytes[3]] ^           //
                          t[11][a & 0xFFu] ^ t[10][(a >> 8) & 0xFFu] ^  //
                          t[9][(a >> 16) & 0xFFu] ^ t[8][a >> 24] ^     //
                          t[7][b & 0xFFu] ^ t[6][(b >> 8) & 0xFFu] ^    //
                          t[5][(b >> 16) & 0xFFu] ^ t[4][b >> 24] ^     //
                          t[3][bytes[12]] ^ t[2][bytes[13]] ^ t[1][bytes[14]] ^ t[0][bytes[15]];
    r = rest ^ t[15][(bytes[0] ^ r) & 0xFFu] ^ t[14][bytes[1] ^ (r >> 8)];
  }
  for (; length > 0; ++bytes, --length) r = byte_step(r, *bytes);
  return static_cast<uint16_t>(r);
}

}  // namespace vellora::crc16
