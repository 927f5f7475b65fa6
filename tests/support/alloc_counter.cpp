// The process's allocator, replaced: every entry point notes the block on
// the calling thread's tally and then calls glibc's own allocator by its
// internal name (__libc_malloc and friends). glibc's own calls to malloc go
// through the same symbol, so fopen and the like are counted too. The tally
// is plain thread-local data with constant initialisation: reading it
// allocates nothing and runs no code.
#include "tests/support/alloc_counter.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace vellora_test {
namespace {

constinit thread_local bool t_counting = false;
constinit thread_local Allocations t_tally{};

void note_block(size_t size) {
  if (!t_counting) return;
  if (t_tally.count < Allocations::kRemembered) t_tally.sizes[t_tally.count] = size;
  ++t_tally.count;
  t_tally.bytes += size;
}

void note_free(const void* block) {
  if (t_counting && block != nullptr) ++t_tally.frees;
}

}  // namespace

void begin_counting() {
  if (t_counting) abort();  // not nested
  t_tally = Allocations{};
  t_counting = true;
}

Allocations end_counting() {
  t_counting = false;
  return t_tally;
}

}  // namespace vellora_test

using vellora_test::note_block;
using vellora_test::note_free;

// The replacements must be seen by the C library and libstdc++ too, whatever
// visibility the build gives this file's other symbols.
#pragma GCC visibility push(default)
extern "C" {

void* malloc(size_t size) {
  note_block(size);
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  note_block(count * size);
  return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  note_free(block);
  if (block == nullptr || size != 0) note_block(size);  // realloc(block, 0) only frees
  return __libc_realloc(block, size);
}

void free(void* block) {
  note_free(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
  note_block(size);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  note_block(size);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  note_block(size);
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(size_t size) {
  note_block(size);
  return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

}  // extern "C"
#pragma GCC visibility pop
