// The CRC-16's implementations as crc16_get_value chooses among them, for
// tests and benchmarks that run each one on its own.
#pragma once

#include <span>

#include "storage/crc16_kernels.h"

namespace vellora::crc16 {

using Kernel = uint16_t (*)(uint16_t crc, const uint8_t* bytes, size_t length);

struct Path {
  const char* name;
  Kernel update;
  bool (*supported)();  // whether this processor can run it
};

// Every path built into the library, the portable one first and the others
// in rising order of preference.
std::span<const Path> compiled_paths();

// The path crc16_get_value uses: the last supported one, chosen on the first
// call in the process.
const Path& active_path();

}  // namespace vellora::crc16
