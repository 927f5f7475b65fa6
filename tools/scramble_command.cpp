// vellora encode / decode: the library's scrambler over a whole input.
#include <string.h>
#include <unistd.h>

#include "storage/scramble.h"
#include "tools/cli.h"
#include "tools/inputs.h"
#include "tools/output.h"

namespace {

int scramble(const ToolCommand& command, const ToolParsed& parsed,
             int32_t (*scrambler)(uint8_t*, int32_t, int32_t)) {
  if (parsed.operands.size() > 1) {
    return tool_usage_error(command, "one FILE at most ('%s' is a second)", parsed.operands[1]);
  }
  int32_t key = 0;
  if (parsed.flag("--key") &&
      !tool_parse_key(command, "--key", parsed.value("--key"), key)) {
    return TOOL_EXIT_USAGE;
  }

  // The keystream restarts at every call, so chunks scrambled call by call
  // would not match one call over the whole: the input is held whole.
  ToolBytes bytes{};
  bool read = false;
  auto take = [&](ToolInput& input) {
    if (input.fd < 0) {
      tool_say_unreadable(command, input);
      return;
    }
    if (const int error = tool_read_whole(input.fd, bytes); error != 0) {
      tool_error(&command, "cannot read %s: %s",
                 input.standard_input ? "standard input" : tool_shown_path(input.path).c_str(),
                 tool_read_error(error));
      return;
    }
    read = true;
  };
  if (parsed.operands.empty()) {
    ToolInput input{"-", true, STDIN_FILENO, 0, nullptr, {}};
    take(input);
  } else {
    tool_each_input(command, parsed.operands, {false, false}, take);
  }
  if (!read) return TOOL_EXIT_FAILED;
  scrambler(bytes.data.get(), static_cast<int32_t>(bytes.size), key);
  if (const int error = tool_write_whole(STDOUT_FILENO, bytes.data.get(), bytes.size); error != 0) {
    tool_error(&command, "cannot write standard output: %s", strerror(error));
    return TOOL_EXIT_FAILED;
  }
  return TOOL_EXIT_OK;
}

int run_encode(const ToolCommand& command, const ToolParsed& parsed) {
  return scramble(command, parsed, data_encode);
}

int run_decode(const ToolCommand& command, const ToolParsed& parsed) {
  return scramble(command, parsed, data_decode);
}

constexpr ToolOptionSpec kOptions[] = {
    {0, "--key", "N", ToolValue::number,
     "the key: decimal from -2147483648 to 4294967295, or hex from 0x0 to 0xffffffff, taken as "
     "its 32 bits (so -1, 4294967295 and 0xffffffff are one key). 0, the default, selects the "
     "library's built-in key, the one CRC data files are stored under"},
};

constexpr ToolExitSpec kExits[] = {
    {0, "done"},
    {1, "the input could not be read or standard output written"},
    {2, "the command line was wrong (a bad --key says why)"},
};

#define WHOLE_INPUT                                                               \
  "\n\n"                                                                          \
  "FILE \"-\", or no FILE, is standard input. The whole input is read into\n"     \
  "memory first (at most 2147483647 bytes) and scrambled in one call, on\n"       \
  "purpose: the library's keystream restarts at every call, so scrambling a\n"    \
  "stream piece by piece would start it again at each piece, and the output\n"    \
  "would not be what one call over the whole data gives (what the app and a\n"    \
  "CRC data file hold). One call makes it exactly that."

}  // namespace

extern const ToolCommand TOOL_ENCODE = {
    "encode", "[--key N] [FILE] > OUTPUT", ToolValue::file,
    "scramble a file or standard input to standard output",
    "Scrambles all of FILE with the library's data_encode under the key and\n"
    "writes the bytes to standard output. vellora decode undoes it." WHOLE_INPUT,
    kOptions,
    kExits,
    run_encode};

extern const ToolCommand TOOL_DECODE = {
    "decode", "[--key N] [FILE] > OUTPUT", ToolValue::file,
    "unscramble a file or standard input to standard output",
    "Unscrambles all of FILE with the library's data_decode under the key (the\n"
    "one it was scrambled under) and writes the bytes to standard output." WHOLE_INPUT,
    kOptions,
    kExits,
    run_decode};
