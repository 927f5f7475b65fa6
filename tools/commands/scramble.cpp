// vellora encode / decode: the library's scrambler over a whole input.
#include <string.h>
#include <unistd.h>

#include "base/file_io.h"
#include "storage/scramble.h"
#include "tools/cli/numbers.h"
#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/run/whole.h"
#include "tools/run/run.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

constexpr Option kKey = {
    0, "--key", "N", Value::number,
    "the key: decimal from -2147483648 to 4294967295, or hex from 0x0 to 0xffffffff, taken as "
    "its 32 bits (so -1, 4294967295 and 0xffffffff are one key). 0, the default, selects the "
    "library's built-in key, the one CRC data files are stored under"};

int scramble(const Command& command, const Parsed& parsed,
             int32_t (*scrambler)(uint8_t*, int32_t, int32_t)) {
  int32_t key = 0;
  std::string why;
  if (parsed.has(kKey) && !parse_key(kKey, parsed.value(kKey), key, why)) {
    return usage_error(command, "%s", why.c_str());
  }

  // The keystream restarts at every call, so chunks scrambled call by call
  // would not match one call over the whole: the input is held whole.
  Bytes bytes{};
  const auto take = [&](Input& input, const Say& say) {
    const int failure = read_whole(input.fd, bytes);
    if (failure != 0) say_cannot_read(say, input, read_error(failure));
    return failure == 0;
  };
  // No FILE is standard input, even from a terminal: it is read to its end.
  static const char* const kStandardInput[] = {"-"};
  const auto operands =
      parsed.operands.empty() ? std::span<const char* const>(kStandardInput)
                              : std::span<const char* const>(parsed.operands);
  if (run_inputs(command, operands, {false, false, 1}, {take, nullptr}).status != kExitOk) {
    return kExitFailed;
  }
  scrambler(bytes.data.get(), static_cast<int32_t>(bytes.size), key);
  if (const int failure = file_io::write_all(STDOUT_FILENO, bytes.data.get(), bytes.size); failure != 0) {
    error(Say{command}, "cannot write standard output: %s", strerror(failure));
    return kExitFailed;
  }
  return kExitOk;
}

int run_encode(const Command& command, const Parsed& parsed) {
  return scramble(command, parsed, data_encode);
}

int run_decode(const Command& command, const Parsed& parsed) {
  return scramble(command, parsed, data_decode);
}

constexpr const Option* kOptions[] = {&kKey};

constexpr Exit kExits[] = {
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

constexpr Command kEncode = {
    "encode",
    "[--key N] [FILE] > OUTPUT",
    {"FILE", Value::file, 0, 1},
    "scramble a file or standard input to standard output",
    "Scrambles all of FILE with the library's data_encode under the key and\n"
    "writes the bytes to standard output. vellora decode undoes it." WHOLE_INPUT,
    kOptions,
    kExits,
    run_encode};

constexpr Command kDecode = {
    "decode",
    "[--key N] [FILE] > OUTPUT",
    {"FILE", Value::file, 0, 1},
    "unscramble a file or standard input to standard output",
    "Unscrambles all of FILE with the library's data_decode under the key (the\n"
    "one it was scrambled under) and writes the bytes to standard output." WHOLE_INPUT,
    kOptions,
    kExits,
    run_decode};

}  // namespace vellora::tool
