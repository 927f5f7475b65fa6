// vellora save / load / check: CRC data files through the library's own
// file_save_data_crc and file_load_data_crc.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "storage/crc16.h"
#include "storage/crc_file.h"
#include "tools/cli.h"
#include "tools/inputs.h"
#include "tools/output.h"

namespace {

// The one PATH of save, load and check. False after saying what is wrong.
bool one_path(const ToolCommand& command, const ToolParsed& parsed, const char*& path) {
  if (parsed.operands.empty()) {
    tool_usage_error(command, "no PATH given");
    return false;
  }
  if (parsed.operands.size() > 1) {
    tool_usage_error(command, "one PATH only ('%s' is a second)", parsed.operands[1]);
    return false;
  }
  path = parsed.operands[0];
  return true;
}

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
int save_at(const ToolCommand& command, const char* path, const char* shown, ToolBytes& payload) {
  // The library answers a code alone; the errno that its failed call left
  // says why, when there is one.
  errno = 0;
  const int32_t result =
      file_save_data_crc(path, payload.data.get(), static_cast<int32_t>(payload.size));
  const int error = errno;
  if (result == CRC_FILE_OK) return TOOL_EXIT_OK;
  const char* what =
      result == CRC_FILE_ERR_OPEN ? "cannot create or replace it" : "writing it failed";
  if (result == CRC_FILE_ERR_OPEN && error == EINVAL) {
    // The library's answer for a device, FIFO or socket, which it leaves as it is.
    tool_error(&command, "cannot save %s: it is not a regular file, and is left as it is", shown);
  } else if (error != 0) {
    tool_error(&command, "cannot save %s: %s: %s", shown, what, strerror(error));
  } else {
    tool_error(&command, "cannot save %s: %s", shown, what);
  }
  return TOOL_EXIT_FAILED;
}

int run_save(const ToolCommand& command, const ToolParsed& parsed) {
  const char* path = nullptr;
  if (!one_path(command, parsed, path)) return TOOL_EXIT_USAGE;
  ToolBytes payload{};
  if (const int error = tool_read_whole(STDIN_FILENO, payload); error != 0) {
    tool_error(&command, "cannot read standard input: %s", tool_read_error(error));
    return TOOL_EXIT_FAILED;
  }
  if (payload.size == 0) {
    tool_error(&command, "standard input is empty: a CRC data file holds at least 1 byte");
    return TOOL_EXIT_FAILED;
  }
  if (strcmp(path, "-") != 0) return save_at(command, path, tool_shown_path(path).c_str(), payload);

  // To standard output: saved by the library in a scratch directory, then
  // copied out whole.
  Scratch scratch{};
  if (!make_scratch(scratch)) {
    tool_error(&command, "cannot make a scratch directory: %s", strerror(errno));
    return TOOL_EXIT_FAILED;
  }
  int status = save_at(command, scratch.file, "standard output", payload);
  if (status == TOOL_EXIT_OK) {
    ToolBytes saved{};
    int error = 0;
    const int fd = open(scratch.file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
    } else {
      error = tool_read_whole(fd, saved);
      close(fd);
    }
    if (error == 0) error = tool_write_whole(STDOUT_FILENO, saved.data.get(), saved.size);
    if (error != 0) {
      tool_error(&command, "cannot write standard output: %s", strerror(error));
      status = TOOL_EXIT_FAILED;
    }
  }
  drop_scratch(scratch);
  return status;
}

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
      vellora::file_io::open_retrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat facts {};
  int error = fstat(fd, &facts) != 0 ? errno : 0;
  if (error == 0 && S_ISDIR(facts.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISDIR(facts.st_mode) && !S_ISREG(facts.st_mode)) {
    stored.not_regular = tool_kind_of(facts.st_mode);
  }
  if (error == 0 && S_ISREG(facts.st_mode)) {
    stored.size = static_cast<long long>(facts.st_size);
    const ssize_t n = pread(fd, stored.crc, sizeof stored.crc, 0);
    stored.crc_count = n > 0 ? static_cast<size_t>(n) : 0;
  }
  close(fd);
  return error;
}

// Says that the file is too short for length payload bytes (0: for any).
void say_too_short(const ToolCommand& command, const char* path, const Stored& stored,
                   int32_t length) {
  char size[64] = "shorter than that";
  if (stored.size >= 0) snprintf(size, sizeof size, "%s long", tool_bytes(stored.size).text);
  if (length > 0) {
    tool_error(&command,
               "%s is too short: it is %s, and a payload of %s needs %lld (2 checksum bytes "
               "first)",
               path, size, tool_bytes(length).text, static_cast<long long>(length) + 2);
  } else {
    tool_error(&command,
               "%s is too short: it is %s, and a CRC data file needs at least 3 (2 checksum "
               "bytes, then at least 1 payload byte)",
               path, size);
  }
}

// Loads and verifies the file at path into payload, length from the option
// or else from the file's size. TOOL_EXIT_OK, or the exit status after
// saying what went wrong.
int load_verified(const ToolCommand& command, const char* path, const char* shown,
                  const ToolParsed& parsed, ToolBytes& payload) {
  int32_t length = 0;
  const bool length_given = parsed.flag("--length");
  if (length_given && !tool_parse_length(command, "--length", parsed.value("--length"), length)) {
    return TOOL_EXIT_USAGE;
  }

  Stored stored{};
  if (const int error = look_at(path, stored); error != 0) {
    tool_error(&command, "cannot read %s: %s", shown, strerror(error));
    return TOOL_EXIT_FAILED;
  }
  if (stored.not_regular != nullptr) {
    tool_error(&command, "cannot read %s: %s, not a regular file", shown, stored.not_regular);
    return TOOL_EXIT_FAILED;
  }
  if (!length_given) {
    if (stored.size < 0) {
      return tool_usage_error(
          command, "%s is not a regular file, so its length is unknown: give --length", shown);
    }
    if (stored.size < 3) {
      say_too_short(command, shown, stored, 0);
      return TOOL_EXIT_FAILED;
    }
    if (stored.size - 2 > INT32_MAX) {
      tool_error(&command,
                 "%s is %s long: its payload of %lld bytes is more than %d, the longest "
                 "length the library takes",
                 shown, tool_bytes(stored.size).text, stored.size - 2, INT32_MAX);
      return TOOL_EXIT_FAILED;
    }
    length = static_cast<int32_t>(stored.size - 2);
  }

  if (!tool_allocate(static_cast<size_t>(length), payload)) {
    tool_error(&command, "cannot hold %s in memory", tool_bytes(length).text);
    return TOOL_EXIT_FAILED;
  }
  errno = 0;
  const int32_t result = file_load_data_crc(path, payload.data.get(), length);
  const int error = errno;
  switch (result) {
    case CRC_FILE_OK:
      return TOOL_EXIT_OK;
    case CRC_FILE_ERR_OPEN:
      tool_error(&command, "cannot read %s: %s", shown,
                 error != 0 ? strerror(error) : "it cannot be opened");
      return TOOL_EXIT_FAILED;
    case CRC_FILE_ERR_CRC_IO:
    case CRC_FILE_ERR_DATA_IO:
      say_too_short(command, shown, stored, length);
      return TOOL_EXIT_FAILED;
    case CRC_FILE_ERR_CHECKSUM: {
      // The buffer holds the payload as read, still scrambled: its checksum
      // is what the library compared with the stored one.
      const auto computed = static_cast<unsigned>(crc16_get_value(payload.data.get(), length));
      char holds[96] = "";
      if (stored.size >= 0 && stored.size - 2 != length) {
        snprintf(holds, sizeof holds, " (the file holds %s of payload; is --length right?)",
                 tool_bytes(stored.size - 2).text);
      }
      if (stored.crc_count == 2) {
        tool_error(&command, "%s: checksum mismatch: stored 0x%04x, the %s read give 0x%04x%s",
                   shown, static_cast<unsigned>(stored.crc[0] | stored.crc[1] << 8),
                   tool_bytes(length).text, computed, holds);
      } else {
        tool_error(&command, "%s: checksum mismatch%s", shown, holds);
      }
      return TOOL_EXIT_FAILED;
    }
    default:
      tool_error(&command, "cannot load %s: the library answered %d", shown,
                 static_cast<int>(result));
      return TOOL_EXIT_FAILED;
  }
}

// Load and check: the file loaded and verified. TOOL_EXIT_OK with the
// payload, or the exit status after saying what went wrong. PATH "-" is
// standard input, copied whole to a scratch file for the library to load.
int load_from_args(const ToolCommand& command, const ToolParsed& parsed, ToolBytes& payload) {
  const char* path = nullptr;
  if (!one_path(command, parsed, path)) return TOOL_EXIT_USAGE;
  if (strcmp(path, "-") != 0) {
    return load_verified(command, path, tool_shown_path(path).c_str(), parsed, payload);
  }
  ToolBytes stored{};
  if (const int error = tool_read_whole(STDIN_FILENO, stored); error != 0) {
    tool_error(&command, "cannot read standard input: %s", tool_read_error(error));
    return TOOL_EXIT_FAILED;
  }
  Scratch scratch{};
  if (!make_scratch(scratch)) {
    tool_error(&command, "cannot make a scratch directory: %s", strerror(errno));
    return TOOL_EXIT_FAILED;
  }
  int status = TOOL_EXIT_FAILED;
  const int fd = open(scratch.file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  int error = fd < 0 ? errno : tool_write_whole(fd, stored.data.get(), stored.size);
  if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    tool_error(&command, "cannot keep standard input in %s: %s", scratch.dir, strerror(error));
  } else {
    status = load_verified(command, scratch.file, "standard input", parsed, payload);
  }
  drop_scratch(scratch);
  return status;
}

int run_load(const ToolCommand& command, const ToolParsed& parsed) {
  ToolBytes payload{};
  const int status = load_from_args(command, parsed, payload);
  if (status != TOOL_EXIT_OK) return status;
  if (const int error = tool_write_whole(STDOUT_FILENO, payload.data.get(), payload.size);
      error != 0) {
    tool_error(&command, "cannot write standard output: %s", strerror(error));
    return TOOL_EXIT_FAILED;
  }
  return TOOL_EXIT_OK;
}

int run_check(const ToolCommand& command, const ToolParsed& parsed) {
  ToolBytes payload{};
  const int status = load_from_args(command, parsed, payload);
  if (status == TOOL_EXIT_OK) puts("ok");
  return status;
}

constexpr ToolOption kLengthOptions[] = {
    {0, "--length", "N", ToolValue::number,
     "the payload's length in bytes, 1 to 2147483647 (decimal, or hex after 0x). Without it, "
     "the file's size less its 2 checksum bytes. A shorter N checks that many bytes against the "
     "stored checksum, which then does not match; a longer one finds the file too short"},
};

constexpr ToolExit kSaveExits[] = {
    {0, "saved"},
    {1, "standard input is empty or cannot be read, or the file cannot be written (why, on "
        "standard error)"},
    {2, "the command line was wrong"},
};

constexpr ToolExit kLoadExits[] = {
    {0, "loaded, and the checksum matched"},
    {1, "the file failed: it cannot be read, is too short, or its checksum does not match"},
    {2, "the command line was wrong (a bad --length says why)"},
};

#define FORMAT_AND_FAILURES                                                       \
  "\n\n"                                                                          \
  "PATH \"-\" is standard input, read whole. A CRC data file is a 2-byte\n"       \
  "CRC-16/X-25 of the stored payload, low byte first, then the payload\n"          \
  "scrambled under the library's built-in key. The checksum covers the stored\n"  \
  "form, so a file saved by a build with another built-in key still checks\n"     \
  "ok, but loads as other bytes: vellora --version shows a fingerprint of the\n"   \
  "key.\n"                                                                        \
  "\n"                                                                            \
  "Failures, on standard error: \"cannot read\" and why; \"checksum mismatch\"\n" \
  "with the stored and the computed checksum; a file too short, with its\n"       \
  "length and the length expected."

}  // namespace

extern const ToolCommand TOOL_SAVE = {
    "save", "PATH < PAYLOAD", ToolValue::file, "save standard input as a CRC data file",
    R"(Saves all of standard input (1 to 2147483647 bytes) at PATH as a CRC data
file, with the library's file_save_data_crc: a 2-byte CRC-16/X-25 of the
stored payload, low byte first, then the payload scrambled under the
library's built-in key. The new file takes PATH's place only once it is
whole. Prints nothing on success; vellora load PATH gives the bytes back.

PATH "-" is standard output: the library saves the file in a scratch
directory (in $TMPDIR, or /tmp), and its bytes are then copied out.)",
    {},
    kSaveExits,
    run_save};

extern const ToolCommand TOOL_LOAD = {
    "load", "PATH [--length N] > PAYLOAD", ToolValue::file,
    "load a CRC data file, payload to standard output",
    "Loads the CRC data file at PATH with the library's file_load_data_crc,\n"
    "verifies its checksum and writes the unscrambled payload to standard\n"
    "output. When the file fails, nothing is written to standard output." FORMAT_AND_FAILURES,
    kLengthOptions,
    kLoadExits,
    run_load};

extern const ToolCommand TOOL_CHECK = {
    "check", "PATH [--length N]", ToolValue::file, "verify a CRC data file: ok, or the reason",
    "Loads and verifies the CRC data file at PATH as vellora load does, without\n"
    "printing the payload: prints \"ok\" when the checksum matches, or the reason\n"
    "on standard error." FORMAT_AND_FAILURES,
    kLengthOptions,
    kLoadExits,
    run_check};
