// Whole transfers on plain file descriptors, as the library's file
// operations use them instead of stdio: exact byte counts, no user-space
// buffer and no heap allocation (fopen allocates its stream, the first fread
// its buffer). Interrupted calls are taken up again.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace vellora::file_io {

inline int openat_retrying(int dir_fd, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = openat(dir_fd, path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
  return openat_retrying(AT_FDCWD, path, flags, mode);
}

// Opens path for reading without waiting on it: a FIFO, socket or device
// could block the open or every read (a FIFO without a writer blocks
// forever), so those are closed again at once and answer -1 with errno
// EINVAL. A regular file or a directory stays open (reading a directory
// fails, as reading it always did).
inline int open_for_reading(const char* path) {
  const int fd = open_retrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat facts;
  if (fstat(fd, &facts) == 0 && (S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode))) return fd;
  close(fd);
  errno = EINVAL;
  return -1;
}

// fsync, taken up again after a signal. False with errno set when the
// device did not take the data.
inline bool sync_retrying(int fd) {
  int rc;
  do rc = fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// Like one fread: reads until count bytes have arrived, the end of the file
// or an error, and answers how many arrived. With an offset, reads from
// there (pread): what cannot be read at an offset, a pipe, socket or
// terminal, then delivers nothing at once (ESPIPE).
inline size_t read_full(int fd, uint8_t* out, size_t count, off_t offset = -1) {
  size_t done = 0;
  while (done < count) {
    const ssize_t n = offset < 0 ? read(fd, out + done, count - done)
                                 : pread(fd, out + done, count - done,
                                         offset + static_cast<off_t>(done));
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

// write_full, answering 0 when every byte went out, else the errno of the
// write that stopped it (EIO where the system gave none).
inline int write_all(int fd, const uint8_t* bytes, size_t count) {
  errno = 0;
  if (write_full(fd, bytes, count) == count) return 0;
  return errno != 0 ? errno : EIO;
}

}  // namespace vellora::file_io
