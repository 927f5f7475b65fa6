#include "tests/support/alloc_counter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

// The C library's own allocator, under the names it exports for this.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

constexpr size_t kRecorded = 64;

// Plain data only: it is touched from inside malloc, before and after any
// constructor could run.
struct Tally {
  bool counting;
  size_t count;
  size_t sizes[kRecorded];
};
constinit thread_local Tally t_tally{};

void note(size_t size) {
  Tally& t = t_tally;
  if (!t.counting) return;
  if (t.count < kRecorded) t.sizes[t.count] = size;
  ++t.count;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
  note(size);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  note(count * size);
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
  note(size);
  return __libc_realloc(block, size);
}

void free(void* block) noexcept { __libc_free(block); }

void* memalign(size_t alignment, size_t size) noexcept {
  note(size);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  note(size);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  note(size);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *block = p;
  return 0;
}

}  // extern "C"

namespace vellora_test {

AllocCounter::AllocCounter() {
  t_tally.count = 0;
  t_tally.counting = true;
}

AllocCounter::~AllocCounter() { t_tally.counting = false; }

std::vector<size_t> AllocCounter::sizes() const {
  Tally& t = t_tally;
  const bool was_counting = t.counting;
  t.counting = false;  // the vector's own allocation is not the caller's
  std::vector<size_t> out(t.sizes, t.sizes + (t.count < kRecorded ? t.count : kRecorded));
  for (size_t k = kRecorded; k < t.count; ++k) out.push_back(0);  // past the record
  t.counting = was_counting;
  return out;
}

}  // namespace vellora_test
