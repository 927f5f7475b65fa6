// Counts the heap allocations of this thread. A test binary that links
// alloc_counter.cpp replaces malloc, calloc, realloc and the aligned
// allocators with forwards to the C library's own that count while an
// AllocCounter is alive on the calling thread (operator new goes through
// malloc, so it counts too). Not for sanitizer builds, whose runtimes
// replace the allocator themselves.
#pragma once

#include <cstddef>
#include <vector>

namespace vellora_test {

class AllocCounter {
 public:
  AllocCounter();  // starts counting on this thread, from zero
  ~AllocCounter();
  AllocCounter(const AllocCounter&) = delete;
  AllocCounter& operator=(const AllocCounter&) = delete;

  // The sizes asked for so far, in order (the first 64 of them).
  std::vector<size_t> sizes() const;
};

}  // namespace vellora_test
