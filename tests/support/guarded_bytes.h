// Bytes that end where an inaccessible page begins, so touching a single byte
// past their end faults. A copy of given bytes is read-only as well, so any
// write faults too.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/support/bytes.h"

namespace vellora_test {

class GuardedBytes {
 public:
  // size writable zero bytes.
  explicit GuardedBytes(size_t size) : size_(size) {
    const size_t page = page_size();
    mapped_ = (size + page - 1) / page * page + page;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) abort();
    base_ = static_cast<uint8_t*>(base);
    if (mprotect(end(), page, PROT_NONE) != 0) abort();
  }
  // A read-only copy of bytes.
  explicit GuardedBytes(const Bytes& bytes) : GuardedBytes(bytes.size()) {
    if (!bytes.empty()) std::memcpy(data(), bytes.data(), bytes.size());
    if (mapped_ > page_size() && mprotect(base_, mapped_ - page_size(), PROT_READ) != 0) abort();
  }
  ~GuardedBytes() { munmap(base_, mapped_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8_t* end() const { return base_ + mapped_ - page_size(); }
  uint8_t* data() const { return end() - size_; }
  size_t size() const { return size_; }
  uint32_t count() const { return static_cast<uint32_t>(size_); }  // as the scorers take it

 private:
  static size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

  size_t size_;
  size_t mapped_;
  uint8_t* base_;
};

}  // namespace vellora_test
