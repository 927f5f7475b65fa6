// vellora encode / decode: the library's scrambler over all of standard input.
#include <string.h>
#include <unistd.h>

#include "storage/scramble.h"
#include "tools/cli.h"

namespace {

int scramble(const ToolCommand& command, std::span<char* const> args,
             int32_t (*scrambler)(uint8_t*, int32_t, int32_t)) {
  ToolOption options[] = {{"--key", true, false, nullptr}};
  std::vector<const char*> operands;
  const ToolArgs parsed = tool_parse_args(command, args, options, operands);
  if (parsed != ToolArgs::parsed) return tool_exit(parsed);
  if (!operands.empty()) {
    return tool_usage_error(command, "takes no FILE: it reads standard input ('%s' given)",
                            operands[0]);
  }
  int32_t key = 0;
  if (options[0].given && !tool_parse_key(command, options[0], key)) return TOOL_EXIT_USAGE;

  // The keystream restarts at every call, so chunks scrambled call by call
  // would not match one call over the whole: the input is held whole.
  ToolBytes bytes{};
  if (const int error = tool_read_whole(STDIN_FILENO, bytes); error != 0) {
    tool_error(&command, "cannot read standard input: %s", tool_read_error(error));
    return TOOL_EXIT_FAILED;
  }
  scrambler(bytes.data.get(), static_cast<int32_t>(bytes.size), key);
  if (const int error = tool_write_whole(STDOUT_FILENO, bytes.data.get(), bytes.size); error != 0) {
    tool_error(&command, "cannot write standard output: %s", strerror(error));
    return TOOL_EXIT_FAILED;
  }
  return TOOL_EXIT_OK;
}

int run_encode(const ToolCommand& command, std::span<char* const> args) {
  return scramble(command, args, data_encode);
}

int run_decode(const ToolCommand& command, std::span<char* const> args) {
  return scramble(command, args, data_decode);
}

#define KEY_AND_WHOLE_INPUT                                                       \
  "Options:\n"                                                                    \
  "  --key N  the key: decimal from -2147483648 to 4294967295, or hex from 0x0\n" \
  "           to 0xffffffff, taken as its 32 bits (so -1, 4294967295 and\n"       \
  "           0xffffffff are one key). 0, the default, selects the library's\n"   \
  "           built-in key, the one CRC data files are stored under.\n"           \
  "  --help   this text\n"                                                        \
  "\n"                                                                            \
  "The whole input is read into memory first (at most 2147483647 bytes) and\n"    \
  "scrambled in one call, on purpose: the library's keystream restarts at\n"      \
  "every call, so scrambling a stream piece by piece would start it again at\n"   \
  "each piece, and the output would not be what one call over the whole data\n"   \
  "gives (what the app and a CRC data file hold). One call makes it exactly\n"    \
  "that.\n"                                                                       \
  "\n"                                                                            \
  "Exit status: 0 on success, 1 when standard input cannot be read or standard\n" \
  "output written, 2 for a wrong command line (a bad --key says why).\n"

}  // namespace

extern const ToolCommand TOOL_ENCODE = {
    "encode", "encode [--key N]            scramble standard input to standard output",
    "Usage: vellora encode [--key N] < INPUT > OUTPUT\n"
    "\n"
    "Scrambles all of standard input with the library's data_encode under the\n"
    "key and writes the bytes to standard output. vellora decode undoes it.\n"
    "\n" KEY_AND_WHOLE_INPUT,
    run_encode};

extern const ToolCommand TOOL_DECODE = {
    "decode", "decode [--key N]            unscramble standard input to standard output",
    "Usage: vellora decode [--key N] < INPUT > OUTPUT\n"
    "\n"
    "Unscrambles all of standard input with the library's data_decode under\n"
    "the key (the one it was scrambled under) and writes the bytes to standard\n"
    "output.\n"
    "\n" KEY_AND_WHOLE_INPUT,
    run_decode};
