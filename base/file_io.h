// Whole transfers on plain file descriptors, as the library's file
// operations use them instead of stdio: exact byte counts, no user-space
// buffer and no heap allocation (fopen allocates its stream, the first fread
// its buffer). Interrupted calls are taken up again.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace vellora::file_io {

inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Like one fread: reads until count bytes have arrived, the end of the file
// or an error, and answers how many arrived.
inline size_t read_full(int fd, uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = read(fd, out + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

// Like one fwrite: writes until count bytes are out or an error stops it,
// and answers how many went out.
inline size_t write_full(int fd, const uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return done;
}

}  // namespace vellora::file_io
