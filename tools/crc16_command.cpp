// vellora crc16: the library's CRC-16/X-25 of whole files or of standard input.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "storage/crc16.h"
#include "tools/cli.h"

namespace {

// The checksum is one call over the whole input, as the CRC data file takes
// it; 0, or why the input could not be read.
int checksum_of(int fd, uint16_t& crc) {
  ToolBytes bytes{};
  const int error = tool_read_whole(fd, bytes);
  if (error != 0) return error;
  crc = static_cast<uint16_t>(crc16_get_value(bytes.data.get(), static_cast<int32_t>(bytes.size)));
  return 0;
}

int run(const ToolCommand& command, std::span<char* const> args) {
  std::vector<const char*> files;
  const ToolArgs parsed = tool_parse_args(command, args, {}, files);
  if (parsed != ToolArgs::parsed) return tool_exit(parsed);
  if (files.empty()) files.push_back("-");

  int status = TOOL_EXIT_OK;
  for (const char* path : files) {
    const bool standard_input = strcmp(path, "-") == 0;
    int error = 0;
    uint16_t crc = 0;
    if (standard_input) {
      error = checksum_of(STDIN_FILENO, crc);
    } else if (const int fd = open(path, O_RDONLY | O_CLOEXEC); fd < 0) {
      error = errno;
    } else {
      error = checksum_of(fd, crc);
      close(fd);
    }
    if (error != 0) {
      tool_error(&command, "cannot read %s: %s", standard_input ? "standard input" : path,
                 tool_read_error(error));
      status = TOOL_EXIT_FAILED;
      continue;
    }
    printf("0x%04x %s\n", static_cast<unsigned>(crc), path);
  }
  return status;
}

}  // namespace

extern const ToolCommand TOOL_CRC16 = {
    "crc16", "crc16 [FILE...]             CRC-16/X-25 of each file, or of standard input",
    R"(Usage: vellora crc16 [FILE...]

Prints the library's CRC-16/X-25 (the checksum a CRC data file stores) of
each whole file, one line each, in hex and then the path:

  0x906e digits.txt

With no FILE, or for the FILE "-", standard input is read to its end and
its line names it "-". Each input is checksummed in one call, so it may be
at most 2147483647 bytes long.

Options:
  --help  this text

Exit status: 0 when every input was read, 1 when one could not be ("cannot
read" and why on standard error; the others are still checksummed), 2 for
a wrong command line.
)",
    run};
