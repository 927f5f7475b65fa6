// Whole inputs held in memory, for the commands whose library call takes
// all of its bytes at once (a checksum, the scrambler, a CRC data file).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vellora::tool {

// The longest buffer one library call takes: lengths are 32-bit signed.
inline constexpr size_t kMaxLength = INT32_MAX;

struct Free {
  void operator()(uint8_t* bytes) const { free(bytes); }
};

// Bytes on the heap; data is null while size is 0.
struct Bytes {
  std::unique_ptr<uint8_t[], Free> data;
  size_t size;
};

// size bytes on the heap, or false when memory is short.
bool allocate(size_t size, Bytes& bytes);

// Reads fd to its end. 0, or an errno: EFBIG past kMaxLength bytes, ENOMEM
// when memory is short, else the read's own.
int read_whole(int fd, Bytes& bytes);

// Words for an errno from read_whole.
const char* read_error(int error);

// Memory for inputs held whole, shared by the jobs of a run, so that files
// held side by side stay within a bound.
struct WholeMemory {
  std::mutex mutex;
  std::condition_variable freed;
  size_t held = 0;
};

// Waits while other jobs hold so much that size more would pass the bound
// (a job alone may hold any size); and gives back what it took.
void hold_memory(WholeMemory& memory, size_t size);
void release_memory(WholeMemory& memory, size_t size);

// "1 byte", "2 bytes": for messages about sizes.
struct Count {
  char text[40];
};
Count bytes_text(long long count);

}  // namespace vellora::tool
