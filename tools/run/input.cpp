#include "tools/run/input.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "base/file_io.h"
#include "base/file_replace.h"
#include "tools/cli/escape.h"
#include "tools/run/run.h"

namespace vellora::tool {
namespace {

// Opens without waiting: where another process holds a lease on the file
// (a run of convert --in-place putting a new file in its place), such an
// open fails with EWOULDBLOCK for the moment the lease is held, and is
// tried again for a while.
int open_leased(int at, const char* name, int flags) {
  constexpr int kLeaseWaitMs = 2000;
  for (int waited = 0;; ++waited) {
    const int fd = file_io::openat_retrying(at, name, flags);
    if (fd >= 0 || errno != EWOULDBLOCK || waited == kLeaseWaitMs || stopping()) return fd;
    const timespec a_moment{0, 1000 * 1000};
    nanosleep(&a_moment, nullptr);
  }
}

Unreadable unreadable_at(const std::string& path, bool found, unsigned long long order, int error,
                         const char* not_regular = nullptr) {
  return {path, false, error, not_regular, found, order};
}

}  // namespace

std::string path_in(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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

Opened open_input(int at, const std::string& path, const char* name, unsigned long long order,
                  const OpenRules& rules) {
  Input input{path, false, -1, {}, rules.found, at, order, false};
  // A path too long for one open (past PATH_MAX) is opened from its
  // folder, which stays open while the file is read, as a found file's
  // does.
  if (at == AT_FDCWD && path.size() >= PATH_MAX) {
    input.folder_fd = open_path(folder_of(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (input.folder_fd < 0) return unreadable_at(path, rules.found, order, errno);
    input.owns_folder = true;
    name = name_in_folder(input);
  }
  const int flags = kReadFlags | (rules.found && !rules.follow ? O_NOFOLLOW : 0);
  input.fd = open_leased(input.folder_fd, name, flags);
  int error = errno;
  const char* not_regular = nullptr;
  if (input.fd >= 0 && fstat(input.fd, &input.facts) != 0) {
    error = errno;
  } else if (input.fd >= 0 && S_ISREG(input.facts.st_mode)) {
    return input;
  } else if (input.fd >= 0 && !rules.found && rules.streams && S_ISFIFO(input.facts.st_mode)) {
    return input;  // its reads wait for a writer, without blocking (read_up_to)
  } else if (input.fd >= 0 && !rules.found && rules.streams && S_ISCHR(input.facts.st_mode)) {
    // A device is read as cat reads it: reads that block.
    const int status = fcntl(input.fd, F_GETFL);
    if (status >= 0 && fcntl(input.fd, F_SETFL, status & ~O_NONBLOCK) == 0) return input;
    error = errno;
  } else if (input.fd >= 0) {
    not_regular = file_kind(input.facts.st_mode);
    error = 0;
  }
  const bool opened = input.fd >= 0;
  close_input(input);
  // A found entry that is no longer a regular file, or has become a
  // symbolic link, is passed over as the walk passes such entries.
  if (rules.found && ((opened && not_regular != nullptr) || (!opened && error == ELOOP))) {
    return PassedOver{};
  }
  return unreadable_at(path, rules.found, order, error, not_regular);
}

Opened open_standard_input(unsigned long long order) {
  Input input{"-", true, STDIN_FILENO, {}, false, AT_FDCWD, order, false};
  if (fstat(STDIN_FILENO, &input.facts) != 0) return Unreadable{"-", true, errno, nullptr, false, order};
  return input;
}

void close_input(Input& input) {
  if (input.fd >= 0 && !input.standard_input) close(input.fd);
  input.fd = -1;
  if (input.owns_folder) close(input.folder_fd);
  input.owns_folder = false;
  input.folder_fd = AT_FDCWD;
}

int open_directory(const std::string& path, const FileId& id) {
  const int fd = open_path(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat facts {};
  if (fstat(fd, &facts) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (FileId{facts.st_dev, facts.st_ino} == id) return fd;
  close(fd);
  errno = 0;
  return -1;
}

std::string shown_name(const Input& input) {
  return input.standard_input ? std::string("standard input") : shown_path(input.path);
}

std::string shown_name(const Unreadable& input) {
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

std::string unreadable(const Unreadable& input) {
  if (input.error != 0) {
    if (input.error == EISDIR) return std::string(strerror(EISDIR)) + " (-r looks inside)";
    return strerror(input.error);
  }
  return std::string(input.not_regular) + ", not a regular file";
}

std::string not_regular_hint(const char* command, bool regular_only) {
  if (regular_only) return "this replaces regular files only";
  return std::string("to read it anyway: vellora ") + command + " - < FILE";
}

namespace {

bool flagged(int at, const char* name, int flags) {
  const int fd =
      file_io::openat_retrying(at, name, flags | O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool set = file_replace::append_only_or_immutable(fd);
  close(fd);
  return set;
}

}  // namespace

std::string why_not_replaced(int folder, const char* name, int error) {
  std::string words = strerror(error);
  if (error != EPERM) return words;
  bool folder_flagged = false;
  if (folder != AT_FDCWD) {
    folder_flagged = file_replace::append_only_or_immutable(folder);
  } else {
    folder_flagged = flagged(AT_FDCWD, folder_of(name).c_str(), O_DIRECTORY);
  }
  if (folder_flagged) {
    return words + " (its folder is append-only or immutable: a new file could not take its place)";
  }
  if (flagged(folder, name, 0)) {
    return words + " (it is append-only or immutable: a new file could not take its place)";
  }
  return words;
}

void say_cannot_read(const Say& say, const Input& input, const char* why) {
  error(say, "cannot read %s: %s", shown_name(input).c_str(), why);
}

size_t read_up_to(const Input& input, uint8_t* out, size_t count, int& error) {
  return read_up_to(input.fd, S_ISREG(input.facts.st_mode), out, count, error);
}

size_t read_up_to(int fd, bool regular, uint8_t* out, size_t count, int& error) {
  if (regular) {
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

bool wait_readable(int fd) {
  constexpr int kLookMs = 100;
  for (;;) {
    if (stopping()) {
      errno = EINTR;
      return false;
    }
    pollfd wanted{fd, POLLIN, 0};
    const int ready = poll(&wanted, 1, kLookMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read that follows says what is wrong
  }
}

}  // namespace vellora::tool
