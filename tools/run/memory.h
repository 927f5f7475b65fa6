// Memory for inputs held whole (a checksum, the scrambler), shared by the
// jobs of a run, so that files held side by side stay within a bound.
#pragma once

#include <stddef.h>

namespace vellora::tool {

// Waits while other jobs hold so much that size more would pass the bound;
// a job alone may hold any size.
void hold_memory(size_t size);

// Gives back what hold_memory took.
void release_memory(size_t size);

}  // namespace vellora::tool
