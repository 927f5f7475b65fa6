// vellora save / load / check: CRC data files through the library's own
// file_save_data_crc and file_load_data_crc.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/crc16.h"
#include "storage/crc_file.h"
#include "tools/cli.h"

namespace {

// The one PATH and the options of save, load and check.
ToolArgs parse_path(const ToolCommand& command, std::span<char* const> args,
                    std::span<ToolOption> options, const char*& path) {
  std::vector<const char*> operands;
  const ToolArgs parsed = tool_parse_args(command, args, options, operands);
  if (parsed != ToolArgs::parsed) return parsed;
  if (operands.empty()) {
    tool_usage_error(command, "no PATH given");
    return ToolArgs::usage_error;
  }
  if (operands.size() > 1) {
    tool_usage_error(command, "one PATH only ('%s' is a second)", operands[1]);
    return ToolArgs::usage_error;
  }
  path = operands[0];
  return ToolArgs::parsed;
}

int run_save(const ToolCommand& command, std::span<char* const> args) {
  const char* path = nullptr;
  const ToolArgs parsed = parse_path(command, args, {}, path);
  if (parsed != ToolArgs::parsed) return tool_exit(parsed);
  ToolBytes payload{};
  if (const int error = tool_read_whole(STDIN_FILENO, payload); error != 0) {
    tool_error(&command, "cannot read standard input: %s", tool_read_error(error));
    return TOOL_EXIT_FAILED;
  }
  if (payload.size == 0) {
    tool_error(&command, "standard input is empty: a CRC data file holds at least 1 byte");
    return TOOL_EXIT_FAILED;
  }
  // The library answers a code alone; the errno that its failed call left
  // says why, when there is one.
  errno = 0;
  const int32_t result =
      file_save_data_crc(path, payload.data.get(), static_cast<int32_t>(payload.size));
  const int error = errno;
  if (result == CRC_FILE_OK) return TOOL_EXIT_OK;
  const char* what =
      result == CRC_FILE_ERR_OPEN ? "cannot create or replace it" : "writing it failed";
  if (error != 0) {
    tool_error(&command, "cannot save %s: %s: %s", path, what, strerror(error));
  } else {
    tool_error(&command, "cannot save %s: %s", path, what);
  }
  return TOOL_EXIT_FAILED;
}

// What the tool sees of a file before the library loads it: its size (-1
// when it is not a regular file) and its stored checksum bytes.
struct Stored {
  long long size;
  uint8_t crc[2];
  size_t crc_count;
};

// 0, or why the file cannot be read.
int look_at(const char* path, Stored& stored) {
  stored = {-1, {0, 0}, 0};
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat facts {};
  int error = fstat(fd, &facts) != 0 ? errno : 0;
  if (error == 0 && S_ISDIR(facts.st_mode)) error = EISDIR;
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
int load_verified(const ToolCommand& command, const char* path, const ToolOption& length_option,
                  ToolBytes& payload) {
  int32_t length = 0;
  if (length_option.given && !tool_parse_length(command, length_option, length)) {
    return TOOL_EXIT_USAGE;
  }

  Stored stored{};
  if (const int error = look_at(path, stored); error != 0) {
    tool_error(&command, "cannot read %s: %s", path, strerror(error));
    return TOOL_EXIT_FAILED;
  }
  if (!length_option.given) {
    if (stored.size < 0) {
      return tool_usage_error(
          command, "%s is not a regular file, so its length is unknown: give --length", path);
    }
    if (stored.size < 3) {
      say_too_short(command, path, stored, 0);
      return TOOL_EXIT_FAILED;
    }
    if (stored.size - 2 > INT32_MAX) {
      tool_error(&command,
                 "%s is %s long: its payload of %lld bytes is more than %d, the longest "
                 "length the library takes",
                 path, tool_bytes(stored.size).text, stored.size - 2, INT32_MAX);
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
      tool_error(&command, "cannot read %s: %s", path,
                 error != 0 ? strerror(error) : "it cannot be opened");
      return TOOL_EXIT_FAILED;
    case CRC_FILE_ERR_CRC_IO:
    case CRC_FILE_ERR_DATA_IO:
      say_too_short(command, path, stored, length);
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
                   path, static_cast<unsigned>(stored.crc[0] | stored.crc[1] << 8),
                   tool_bytes(length).text, computed, holds);
      } else {
        tool_error(&command, "%s: checksum mismatch%s", path, holds);
      }
      return TOOL_EXIT_FAILED;
    }
    default:
      tool_error(&command, "cannot load %s: the library answered %d", path,
                 static_cast<int>(result));
      return TOOL_EXIT_FAILED;
  }
}

// Load and check: the command line, and the file loaded and verified.
// TOOL_EXIT_OK with the payload, TOOL_EXIT_OK without one after the help,
// or the exit status after saying what went wrong.
int load_from_args(const ToolCommand& command, std::span<char* const> args, ToolBytes& payload) {
  ToolOption options[] = {{"--length", true, false, nullptr}};
  const char* path = nullptr;
  const ToolArgs parsed = parse_path(command, args, options, path);
  if (parsed != ToolArgs::parsed) return tool_exit(parsed);
  return load_verified(command, path, options[0], payload);
}

int run_load(const ToolCommand& command, std::span<char* const> args) {
  ToolBytes payload{};
  const int status = load_from_args(command, args, payload);
  if (status != TOOL_EXIT_OK || payload.data == nullptr) return status;
  if (const int error = tool_write_whole(STDOUT_FILENO, payload.data.get(), payload.size);
      error != 0) {
    tool_error(&command, "cannot write standard output: %s", strerror(error));
    return TOOL_EXIT_FAILED;
  }
  return TOOL_EXIT_OK;
}

int run_check(const ToolCommand& command, std::span<char* const> args) {
  ToolBytes payload{};
  const int status = load_from_args(command, args, payload);
  if (status == TOOL_EXIT_OK && payload.data != nullptr) puts("ok");
  return status;
}

#define LENGTH_AND_FORMAT                                                           \
  "Options:\n"                                                                      \
  "  --length N  the payload's length in bytes, 1 to 2147483647 (decimal, or hex\n" \
  "              after 0x). Without it, the file's size less its 2 checksum\n"      \
  "              bytes. A shorter N checks that many bytes against the stored\n"    \
  "              checksum, which then does not match; a longer one finds the\n"     \
  "              file too short.\n"                                                 \
  "  --help      this text\n"                                                       \
  "\n"                                                                              \
  "A CRC data file is a 2-byte CRC-16/X-25 of the stored payload, low byte\n"       \
  "first, then the payload scrambled under the library's built-in key.\n"           \
  "\n"                                                                              \
  "Failures, on standard error: \"cannot read\" and why; \"checksum mismatch\"\n"   \
  "with the stored and the computed checksum; a file too short, with its\n"         \
  "length and the length expected.\n"

}  // namespace

extern const ToolCommand TOOL_SAVE = {
    "save", "save PATH                   save standard input as a CRC data file",
    R"(Usage: vellora save PATH < PAYLOAD

Saves all of standard input (1 to 2147483647 bytes) at PATH as a CRC data
file, with the library's file_save_data_crc: a 2-byte CRC-16/X-25 of the
stored payload, low byte first, then the payload scrambled under the
library's built-in key. The new file takes PATH's place only once it is
whole. Prints nothing on success; vellora load PATH gives the bytes back.

Options:
  --help  this text

Exit status: 0 when saved, 1 when standard input is empty or cannot be read,
or the file cannot be written (why, on standard error), 2 for a wrong
command line.
)",
    run_save};

extern const ToolCommand TOOL_LOAD = {
    "load", "load PATH [--length N]      load a CRC data file, payload to standard output",
    "Usage: vellora load PATH [--length N] > PAYLOAD\n"
    "\n"
    "Loads the CRC data file at PATH with the library's file_load_data_crc,\n"
    "verifies its checksum and writes the unscrambled payload to standard\n"
    "output. When the file fails, nothing is written to standard output.\n"
    "\n" LENGTH_AND_FORMAT
    "\n"
    "Exit status: 0 when loaded, 1 when the file failed, 2 for a wrong command\n"
    "line (a bad --length says why).\n",
    run_load};

extern const ToolCommand TOOL_CHECK = {
    "check", "check PATH [--length N]     verify a CRC data file: ok, or the reason",
    "Usage: vellora check PATH [--length N]\n"
    "\n"
    "Loads and verifies the CRC data file at PATH as vellora load does, without\n"
    "printing the payload: prints \"ok\" when the checksum matches, or the reason\n"
    "on standard error.\n"
    "\n" LENGTH_AND_FORMAT
    "\n"
    "Exit status: 0 for ok, 1 when the file failed, 2 for a wrong command line\n"
    "(a bad --length says why).\n",
    run_check};
