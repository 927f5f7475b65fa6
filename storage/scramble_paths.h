// The scrambler's implementations as data_encode and data_decode choose
// among them, for tests and benchmarks that run each one on its own.
#pragma once

#include <span>

#include "storage/scramble_kernels.h"

namespace vellora::scramble {

using Kernel = void (*)(uint8_t* buffer, size_t length, uint32_t state);

struct Path {
  const char* name;
  Kernel encode;
  Kernel decode;
  bool (*supported)();  // whether this processor can run it
};

// Every path built into the library, the portable one first and the others
// in rising order of preference.
std::span<const Path> compiled_paths();

// The path data_encode and data_decode use: the last supported one, chosen
// on the first call in the process.
const Path& active_path();

}  // namespace vellora::scramble
