// Counts the heap blocks the calling thread obtains and gives back, for tests
// that prove a call allocates nothing, or exactly what it should:
//
//   const Allocations a = count_allocations([&] { result = some_call(); });
//   EXPECT_EQ(a.count, 0u);
//
// alloc_counter.cpp replaces the C library's malloc, calloc, realloc, free
// and aligned allocators for the whole process it is linked into (operator
// new and delete, and the C library's own calls, reach them too), so it
// belongs to a test binary of its own. Sanitizer runtimes replace them
// first; such builds leave that binary out.
#pragma once

#include <cstddef>

namespace vellora_test {

struct Allocations {
  size_t count = 0;  // blocks obtained; a realloc counts one (and a free of the old block)
  size_t frees = 0;  // blocks given back; free(nullptr) is none
  size_t bytes = 0;  // bytes asked for, in all
  static constexpr size_t kRemembered = 16;
  size_t sizes[kRemembered] = {};  // the sizes of the first kRemembered blocks, in order
};

// Counting on this thread between the two calls; other threads are not
// counted. Not nested.
void begin_counting();
Allocations end_counting();

// Calls f() on this thread and answers what it allocated.
template <typename F>
Allocations count_allocations(F&& f) {
  begin_counting();
  f();
  return end_counting();
}

}  // namespace vellora_test
