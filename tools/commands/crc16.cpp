// vellora crc16: the library's CRC-16/X-25 of whole files or of standard input.
#include "storage/crc16.h"
#include "tools/cli/escape.h"
#include "tools/cli/parse.h"
#include "tools/cli/say.h"
#include "tools/commands/commands.h"
#include "tools/commands/inputs.h"
#include "tools/commands/whole.h"

namespace vellora::tool {
namespace {

// The checksum is one call over the whole input, as the CRC data file takes
// it.
bool checksum(const Command& command, Input& input) {
  Bytes bytes{};
  if (const int failure = read_whole(input.fd, bytes); failure != 0) {
    say_cannot_read(command, input, read_error(failure));
    return false;
  }
  const auto crc = crc16_get_value(bytes.data.get(), static_cast<int32_t>(bytes.size));
  print("0x%04x %s\n", static_cast<unsigned>(crc), shown_path(input.path).c_str());
  return true;
}

int run(const Command& command, const Parsed& parsed) {
  return each_input(command, parsed.operands, walk_of(parsed),
                    {[&](Input& input) { return checksum(command, input); }, nullptr});
}

constexpr const Option* kOptions[] = {&kFollow, &kRecursive};

constexpr Exit kExits[] = {
    {0, "every file was checksummed"},
    {1, "a file could not be read (the others are still checksummed)"},
    {2, "the command line was wrong"},
};

}  // namespace

constexpr Command kCrc16 = {
    "crc16",
    "[OPTION...] [FILE...]",
    {"FILE", Value::file, 0, -1},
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

}  // namespace vellora::tool
