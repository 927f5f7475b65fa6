#include "storage/crc16.h"

extern "C" int32_t crc16_get_value(const uint8_t* buffer, int32_t length) {
  if (length <= 0) return 0;  // negative lengths are outside the contract: read nothing
  unsigned r = 0xFFFF;
  for (int32_t i = 0; i < length; ++i) r = CRC16_TABLE[(r ^ buffer[i]) & 0xFFu] ^ (r >> 8);
  return static_cast<int32_t>(~r & 0xFFFFu);
}
