// vellora crc16: the library's CRC-16/X-25 of whole files or of standard input.
#include <stdio.h>
#include <string.h>

#include "storage/crc16.h"
#include "tools/cli.h"
#include "tools/inputs.h"
#include "tools/output.h"

namespace {

// The checksum is one call over the whole input, as the CRC data file takes
// it; 0, or why the input could not be read.
int checksum_of(int fd, uint16_t& crc) {
  // Leaves crc as it was when the read fails, so the caller may use it only after a 0.
  ToolBytes bytes{};
  const int error = tool_read_whole(fd, bytes);
  if (error != 0) return error;
  // The length is passed as an int32_t, which is where the limit of 2147483647 bytes in the help
  // text comes from.
  crc = static_cast<uint16_t>(crc16_get_value(bytes.data.get(), static_cast<int32_t>(bytes.size)));
  return 0;
}

// Goes on after an input that cannot be read and remembers the failure for the exit status, so one
// bad file does not cost the checksums of the others.
int run(const ToolCommand& command, const ToolParsed& parsed) {
  const ToolWalk walk{parsed.flag("--recursive"), parsed.flag("--follow")};
  bool failed = false;
  const int status = tool_each_input(command, parsed.operands, walk, [&](ToolInput& input) {
    if (input.fd < 0) {
      tool_say_unreadable(command, input);
      failed = true;
      return;
    }
    uint16_t crc = 0;
    if (const int error = checksum_of(input.fd, crc); error != 0) {
      // Messages call it "standard input", while the result line below prints the input's path.
      tool_error(&command, "cannot read %s: %s",
                 input.standard_input ? "standard input" : tool_shown_path(input.path).c_str(),
                 tool_read_error(error));
      failed = true;
      return;
    }
    // Padded with zeros to four digits, so a checksum of 0x6e prints as 0x006e and the paths line
    // up.
    printf("0x%04x %s\n", static_cast<unsigned>(crc), tool_shown_path(input.path).c_str());
  });
  // What the walk reports outranks a failed input: the exit status is 1 only when the walk itself
  // ended well.
  if (status != TOOL_EXIT_OK) return status;
  return failed ? TOOL_EXIT_FAILED : TOOL_EXIT_OK;
}

constexpr ToolOptionSpec kOptions[] = {
    {'L', "--follow", nullptr, ToolValue::none,
     "with -r, follow symbolic links inside directories too"},
    {'r', "--recursive", nullptr, ToolValue::none,
     "checksum the regular files under each directory FILE, names in byte order, symbolic "
     "links not followed; no FILE: the current directory"},
};

constexpr ToolExitSpec kExits[] = {
    {0, "every file was checksummed"},
    {1, "a file could not be read (the others are still checksummed)"},
    {2, "the command line was wrong"},
};

}  // namespace

extern const ToolCommand TOOL_CRC16 = {
    "crc16", "[OPTION...] [FILE...]", ToolValue::file,
    "CRC-16/X-25 of each file, or of standard input",
    R"(Prints the library's CRC-16/X-25 (the checksum a CRC data file stores) of
each whole file, one line each, in hex and then the path:

  0x906e digits.txt

FILE "-" is standard input, and so is no FILE when standard input is not a
terminal; its line names it "-". Each input is checksummed in one call, so
it may be at most 2147483647 bytes long. Paths show as in vellora detect.)",
    kOptions,
    kExits,
    run};
