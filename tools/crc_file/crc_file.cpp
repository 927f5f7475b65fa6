#include "tools/crc_file/crc_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/file_io.h"
#include "storage/crc16.h"
#include "storage/crc_file.h"
#include "tools/cli/escape.h"
#include "tools/run/input.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

// A directory of the tool's own for a CRC data file that comes from or goes
// to a pipe: the library saves and loads files by path only.
struct Scratch {
  char dir[PATH_MAX];
  char file[PATH_MAX + 16];
};

bool make_scratch(Scratch& scratch) {
  const char* base = getenv("TMPDIR");
  if (base == nullptr || base[0] == '\0') base = "/tmp";
  if (snprintf(scratch.dir, sizeof scratch.dir, "%s/vellora-XXXXXX", base) >=
      static_cast<int>(sizeof scratch.dir)) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (mkdtemp(scratch.dir) == nullptr) return false;
  snprintf(scratch.file, sizeof scratch.file, "%s/data.crc", scratch.dir);
  return true;
}

void drop_scratch(const Scratch& scratch) {
  unlink(scratch.file);
  rmdir(scratch.dir);
}

// Saves payload as a CRC data file at path; 0, or the exit status after
// saying what went wrong.
int save_at(const Command& command, const char* path, const char* shown, Bytes& payload) {
  // The library answers a code alone; the errno that its failed call left
  // says why, when there is one.
  errno = 0;
  const int32_t result =
      file_save_data_crc(path, payload.data.get(), static_cast<int32_t>(payload.size));
  const int failure = errno;
  if (result == CRC_FILE_OK) return kExitOk;
  const char* what =
      result == CRC_FILE_ERR_OPEN ? "cannot create or replace it" : "writing it failed";
  if (result == CRC_FILE_ERR_OPEN && failure == EINVAL) {
    // The library's answer for a device, FIFO or socket, which it leaves as it is.
    error(Say{command}, "cannot save %s: it is not a regular file, and is left as it is", shown);
  } else if (failure != 0) {
    error(Say{command}, "cannot save %s: %s: %s", shown, what,
          why_not_replaced(AT_FDCWD, path, failure).c_str());
  } else {
    error(Say{command}, "cannot save %s: %s", shown, what);
  }
  return kExitFailed;
}

}  // namespace

int save_data_file(const Command& command, const char* path) {
  Bytes payload{};
  if (const int failure = read_whole(STDIN_FILENO, payload); failure != 0) {
    error(Say{command}, "cannot read standard input: %s", read_error(failure));
    return kExitFailed;
  }
  if (payload.size == 0) {
    error(Say{command}, "standard input is empty: a CRC data file holds at least 1 byte");
    return kExitFailed;
  }
  if (strcmp(path, "-") != 0) return save_at(command, path, shown_path(path).c_str(), payload);

  // To standard output: saved by the library in a scratch directory, then
  // copied out whole.
  Scratch scratch{};
  if (!make_scratch(scratch)) {
    error(Say{command}, "cannot make a scratch directory: %s", strerror(errno));
    return kExitFailed;
  }
  int status = save_at(command, scratch.file, "standard output", payload);
  if (status == kExitOk) {
    Bytes saved{};
    int failure = 0;
    const int fd = open(scratch.file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      failure = errno;
    } else {
      failure = read_whole(fd, saved);
      close(fd);
    }
    if (failure == 0) failure = file_io::write_all(STDOUT_FILENO, saved.data.get(), saved.size);
    if (failure != 0) {
      error(Say{command}, "cannot write standard output: %s", strerror(failure));
      status = kExitFailed;
    }
  }
  drop_scratch(scratch);
  return status;
}

namespace {

// What the tool sees of a file before the library loads it: its size (-1
// when it is not a regular file), its stored checksum bytes, and what it is
// when it is neither a regular file nor a directory (never read: a FIFO
// could hold the read, or the open, for good).
struct Stored {
  long long size;
  uint8_t crc[2];
  size_t crc_count;
  const char* not_regular;
};

// 0, or why the file cannot be read.
int look_at(const char* path, Stored& stored) {
  stored = {-1, {0, 0}, 0, nullptr};
  const int fd =
      file_io::open_retrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat facts {};
  int failure = fstat(fd, &facts) != 0 ? errno : 0;
  if (failure == 0 && S_ISDIR(facts.st_mode)) failure = EISDIR;
  if (failure == 0 && !S_ISDIR(facts.st_mode) && !S_ISREG(facts.st_mode)) {
    stored.not_regular = file_kind(facts.st_mode);
  }
  if (failure == 0 && S_ISREG(facts.st_mode)) {
    stored.size = static_cast<long long>(facts.st_size);
    const ssize_t n = pread(fd, stored.crc, sizeof stored.crc, 0);
    stored.crc_count = n > 0 ? static_cast<size_t>(n) : 0;
  }
  close(fd);
  return failure;
}

// Says that the file is too short for length payload bytes (0: for any).
void say_too_short(const Command& command, const char* path, const Stored& stored,
                   int32_t length) {
  char size[64] = "shorter than that";
  if (stored.size >= 0) snprintf(size, sizeof size, "%s long", bytes_text(stored.size).text);
  if (length > 0) {
    error(Say{command},
               "%s is too short: it is %s, and a payload of %s needs %lld (2 checksum bytes "
               "first)",
               path, size, bytes_text(length).text, static_cast<long long>(length) + 2);
  } else {
    error(Say{command},
               "%s is too short: it is %s, and a CRC data file needs at least 3 (2 checksum "
               "bytes, then at least 1 payload byte)",
               path, size);
  }
}

// Without --length, the payload's length is the file's size less its
// checksum. kExitOk, or the exit status after saying what is wrong.
int length_of(const Command& command, const char* shown, const Stored& stored, int32_t& length) {
  if (stored.size < 0) {
    return usage_error(command,
                       "%s is not a regular file, so its length is unknown: give --length", shown);
  }
  if (stored.size < 3) {
    say_too_short(command, shown, stored, 0);
    return kExitFailed;
  }
  if (stored.size - 2 > INT32_MAX) {
    error(Say{command},
          "%s is %s long: its payload of %lld bytes is more than %d, the longest length the "
          "library takes",
          shown, bytes_text(stored.size).text, stored.size - 2, INT32_MAX);
    return kExitFailed;
  }
  length = static_cast<int32_t>(stored.size - 2);
  return kExitOk;
}

// The buffer holds the payload as read, still scrambled: its checksum is
// what the library compared with the stored one.
void say_mismatch(const Command& command, const char* shown, const Stored& stored,
                  const Bytes& payload, int32_t length) {
  const auto computed = static_cast<unsigned>(crc16_get_value(payload.data.get(), length));
  char holds[96] = "";
  if (stored.size >= 0 && stored.size - 2 != length) {
    snprintf(holds, sizeof holds, " (the file holds %s of payload; is --length right?)",
             bytes_text(stored.size - 2).text);
  }
  if (stored.crc_count == 2) {
    error(Say{command}, "%s: checksum mismatch: stored 0x%04x, the %s read give 0x%04x%s", shown,
          static_cast<unsigned>(stored.crc[0] | stored.crc[1] << 8), bytes_text(length).text,
          computed, holds);
  } else {
    error(Say{command}, "%s: checksum mismatch%s", shown, holds);
  }
}

// Says why the library's load failed; the errno its call left tells more.
void say_load_failure(const Command& command, const char* shown, int32_t result, int failure,
                      const Stored& stored, const Bytes& payload, int32_t length) {
  switch (result) {
    case CRC_FILE_ERR_OPEN:
      error(Say{command}, "cannot read %s: %s", shown,
            failure != 0 ? strerror(failure) : "it cannot be opened");
      break;
    case CRC_FILE_ERR_CRC_IO:
    case CRC_FILE_ERR_DATA_IO:
      say_too_short(command, shown, stored, length);
      break;
    case CRC_FILE_ERR_CHECKSUM:
      say_mismatch(command, shown, stored, payload, length);
      break;
    default:
      error(Say{command}, "cannot load %s: the library answered %d", shown,
            static_cast<int>(result));
      break;
  }
}

// Loads and verifies the file at path into payload. kExitOk, or the exit
// status after saying what went wrong.
int load_verified(const Command& command, const char* path, const char* shown,
                  const LoadSettings& settings, Bytes& payload) {
  int32_t length = settings.length;
  Stored stored{};
  if (const int failure = look_at(path, stored); failure != 0) {
    error(Say{command}, "cannot read %s: %s", shown, strerror(failure));
    return kExitFailed;
  }
  if (stored.not_regular != nullptr) {
    error(Say{command}, "cannot read %s: %s, not a regular file", shown, stored.not_regular);
    return kExitFailed;
  }
  if (!settings.length_given) {
    if (const int status = length_of(command, shown, stored, length); status != kExitOk) {
      return status;
    }
  }
  if (!allocate(static_cast<size_t>(length), payload)) {
    error(Say{command}, "cannot hold %s in memory", bytes_text(length).text);
    return kExitFailed;
  }
  errno = 0;
  const int32_t result = file_load_data_crc(path, payload.data.get(), length);
  if (result == CRC_FILE_OK) return kExitOk;
  say_load_failure(command, shown, result, errno, stored, payload, length);
  return kExitFailed;
}

// A stream's bytes, read whole, copied to a scratch file for the library
// to load, and loaded from there.
int load_stream(const Command& command, int fd, const char* shown, const LoadSettings& settings,
                Bytes& payload) {
  Bytes stored{};
  if (const int failure = read_whole(fd, stored); failure != 0) {
    error(Say{command}, "cannot read %s: %s", shown, read_error(failure));
    return kExitFailed;
  }
  Scratch scratch{};
  if (!make_scratch(scratch)) {
    error(Say{command}, "cannot make a scratch directory: %s", strerror(errno));
    return kExitFailed;
  }
  int status = kExitFailed;
  const int out = open(scratch.file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int failure = out < 0 ? errno : file_io::write_all(out, stored.data.get(), stored.size);
  if (out >= 0 && close(out) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    error(Say{command}, "cannot keep %s in %s: %s", shown, scratch.dir, strerror(failure));
  } else {
    status = load_verified(command, scratch.file, shown, settings, payload);
  }
  drop_scratch(scratch);
  return status;
}

}  // namespace

// Load and check: the file loaded and verified. kExitOk with the
// payload, or the exit status after saying what went wrong. PATH "-" is
// standard input, and a FIFO or character device named (<(cmd),
// /dev/stdin) a stream, as every command reads them: read whole, for the
// library to load from a scratch file.
int load_data_file(const Command& command, const char* path, const LoadSettings& settings,
                   Bytes& payload) {
  if (strcmp(path, "-") == 0) {
    return load_stream(command, STDIN_FILENO, "standard input", settings, payload);
  }
  struct stat named {};
  const std::string shown = shown_path(path);
  if (stat(path, &named) == 0 && (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode))) {
    const int fd = file_io::open_retrying(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error(Say{command}, "cannot read %s: %s", shown.c_str(), strerror(errno));
      return kExitFailed;
    }
    const int status = load_stream(command, fd, shown.c_str(), settings, payload);
    close(fd);
    return status;
  }
  return load_verified(command, path, shown.c_str(), settings, payload);
}


}  // namespace vellora::tool
