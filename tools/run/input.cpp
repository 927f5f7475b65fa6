#include "tools/run/input.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "base/file_io.h"
#include "tools/cli/escape.h"
#include "tools/run/say.h"
#include "tools/run/stop.h"

namespace vellora::tool {

std::string path_in(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

const char* name_in_folder(const Input& input) {
  if (input.folder_fd == AT_FDCWD) return input.path.c_str();
  const size_t slash = input.path.rfind('/');
  return input.path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

int open_path(const std::string& path, int flags) {
  if (path.size() < PATH_MAX) return file_io::open_retrying(path.c_str(), flags);
  int at = AT_FDCWD;
  size_t start = 0;
  for (;;) {
    // The longest piece that fits, cut at a '/'.
    size_t end = path.size();
    if (end - start >= PATH_MAX) {
      end = path.rfind('/', start + PATH_MAX - 1);
      if (end == std::string::npos || end <= start) {
        if (at != AT_FDCWD) close(at);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    const std::string piece = path.substr(start, end == start ? 1 : end - start);
    const bool last = end == path.size();
    const int fd = file_io::openat_retrying(at, piece.c_str(),
                                            last ? flags : O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int error = errno;
    if (at != AT_FDCWD) close(at);
    if (fd < 0 || last) {
      errno = error;
      return fd;
    }
    at = fd;
    start = end + 1;
  }
}

std::string shown_name(const Input& input) {
  return input.standard_input ? std::string("standard input") : shown_path(input.path);
}

const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string unreadable(const Input& input) {
  if (input.error != 0) {
    if (input.error == EISDIR) return std::string(strerror(EISDIR)) + " (-r looks inside)";
    return strerror(input.error);
  }
  return std::string(input.not_regular) + ", not a regular file";
}

namespace {

bool append_only_or_immutable(const char* path, int flags) {
  const int fd = file_io::open_retrying(path, flags | O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  int attributes = 0;
  const bool set = ioctl(fd, FS_IOC_GETFLAGS, &attributes) == 0 &&
                   (attributes & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  close(fd);
  return set;
}

}  // namespace

std::string why_not_replaced(const char* path, int error) {
  std::string words = strerror(error);
  if (error != EPERM) return words;
  const char* slash = strrchr(path, '/');
  const std::string folder = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
  if (append_only_or_immutable(folder.c_str(), O_DIRECTORY)) {
    return words + " (its folder is append-only or immutable: a new file could not take its place)";
  }
  if (append_only_or_immutable(path, 0)) {
    return words + " (it is append-only or immutable: a new file could not take its place)";
  }
  return words;
}

void say_cannot_read(const Say& say, const Input& input, const char* why) {
  error(say, "cannot read %s: %s", shown_name(input).c_str(), why);
}

size_t read_up_to(const Input& input, uint8_t* out, size_t count, int& error) {
  const int fd = input.fd;
  if (S_ISREG(input.facts.st_mode)) {
    errno = 0;
    const size_t got = file_io::read_full(fd, out, count);
    error = got < count ? errno : 0;  // 0 at the end of the input
    return got;
  }
  // Each read of a stream waits for something to read first, so that a
  // run asked to stop is not held by a silent one.
  size_t got = 0;
  error = 0;
  while (got < count) {
    if (!wait_readable(fd)) {
      error = errno;
      break;
    }
    const ssize_t n = read(fd, out + got, count - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0) {
      break;  // the end of the input
    } else if (errno != EINTR && errno != EAGAIN) {
      error = errno;
      break;
    }
  }
  return got;
}

size_t read_start(const Input& input, uint8_t* out, size_t count, int& error) {
  // A size of 0 may be a file that tells none (those of /proc): read it.
  const off_t size = input.facts.st_size;
  if (S_ISREG(input.facts.st_mode) && !input.standard_input && size > 0 &&
      static_cast<unsigned long long>(size) < count) {
    count = static_cast<size_t>(size);
  }
  return read_up_to(input, out, count, error);
}

bool more_follows(const Input& input, size_t count, size_t bound) {
  if (S_ISREG(input.facts.st_mode) && !input.standard_input) {
    return static_cast<unsigned long long>(input.facts.st_size) > count;
  }
  if (S_ISREG(input.facts.st_mode)) {
    const off_t at = lseek(input.fd, 0, SEEK_CUR);
    return at >= 0 && at < input.facts.st_size;
  }
  return count == bound;
}

}  // namespace vellora::tool
