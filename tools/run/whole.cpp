#include "tools/run/whole.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "base/file_io.h"
#include "tools/run/input.h"

namespace vellora::tool {
namespace {

// What inputs held whole may hold at once.
constexpr size_t kWholeMemory = 256u << 20;

}  // namespace

void hold_memory(WholeMemory& memory, size_t size) {
  std::unique_lock<std::mutex> lock(memory.mutex);
  memory.freed.wait(lock, [&] { return memory.held == 0 || memory.held + size <= kWholeMemory; });
  memory.held += size;
}

void release_memory(WholeMemory& memory, size_t size) {
  {
    const std::lock_guard<std::mutex> lock(memory.mutex);
    memory.held -= size;
  }
  memory.freed.notify_all();
}

bool allocate(size_t size, Bytes& bytes) {
  bytes.data.reset(static_cast<uint8_t*>(malloc(size > 0 ? size : 1)));
  bytes.size = bytes.data != nullptr ? size : 0;
  return bytes.data != nullptr;
}

namespace {

// A regular file announces what is left of it: one allocation, with a byte
// more to see the end, or a refusal before reading anything. 0 where the
// descriptor tells nothing. regular: whether it is a regular file, whose
// reads never wait.
int announced_capacity(int fd, size_t& capacity, bool& regular) {
  struct stat facts {};
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  regular = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
  if (regular && offset >= 0 && facts.st_size >= offset) {
    const auto left = static_cast<unsigned long long>(facts.st_size - offset);
    if (left > kMaxLength) return EFBIG;
    capacity = static_cast<size_t>(left) + 1;
  }
  return 0;
}

}  // namespace

int read_whole(int fd, Bytes& bytes) {
  bytes.data.reset();
  bytes.size = 0;
  size_t capacity = 64 * 1024;
  bool regular = false;
  if (const int error = announced_capacity(fd, capacity, regular); error != 0) return error;
  for (;;) {
    if (bytes.data == nullptr || bytes.size == capacity) {
      if (bytes.data != nullptr) {
        capacity = capacity <= kMaxLength / 2 ? capacity * 2 : kMaxLength + 1;
      }
      auto* grown = static_cast<uint8_t*>(realloc(bytes.data.get(), capacity));
      if (grown == nullptr) return ENOMEM;  // the old block is still owned and freed
      (void)bytes.data.release();
      bytes.data.reset(grown);
    }
    // A stream is read as it has something to read, so that a silent one
    // (a FIFO whose writer has not come) holds no run asked to stop.
    const size_t wanted = capacity - bytes.size;
    int error = 0;
    const size_t got = read_up_to(fd, regular, bytes.data.get() + bytes.size, wanted, error);
    bytes.size += got;
    if (bytes.size > kMaxLength) return EFBIG;
    if (error != 0) return error;
    if (got < wanted) return 0;  // the end
  }
}

const char* read_error(int error) {
  if (error == EFBIG) return "it is longer than 2147483647 bytes, the most one library call takes";
  return strerror(error);
}

Count bytes_text(long long count) {
  Count out{};
  snprintf(out.text, sizeof out.text, "%lld byte%s", count, count == 1 ? "" : "s");
  return out;
}

}  // namespace vellora::tool
