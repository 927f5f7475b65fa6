// vellora crc16: the library's CRC-16/X-25 of whole files or of standard input.
#include "storage/crc16.h"
#include "tools/cli/escape.h"
#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/run/whole.h"
#include "tools/run/run.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

// The checksum is one call over the whole input, as the CRC data file takes
// it. With -j, files held whole side by side stay within a bound together.
bool checksum(const Say& say, WholeMemory& memory, Input& input) {
  // Only a regular file can tell its size beforehand: one of 5000 bytes announces 5000, while a
  // pipe, an empty file or one over kMaxLength announces 0. The sign is tested before the cast, so
  // that a negative st_size cannot turn into a huge unsigned number.
  const size_t announced = S_ISREG(input.facts.st_mode) && input.facts.st_size > 0 &&
                                   static_cast<unsigned long long>(input.facts.st_size) <= kMaxLength
                               ? static_cast<size_t>(input.facts.st_size)
                               : 0;
  // Taken before the read, so that the room is counted before the buffer exists.
  hold_memory(memory, announced);
  Bytes bytes{};
  const int failure = read_whole(input.fd, bytes);
  if (failure == 0) {
    // The length is passed as int32_t, hence the limit of 2147483647 bytes for an input.
    const auto crc = crc16_get_value(bytes.data.get(), static_cast<int32_t>(bytes.size));
    print(say, "0x%04x %s\n", static_cast<unsigned>(crc), shown_path(input.path).c_str());
  }
  // The buffer goes first and the count after it, so that another job is not let in while these
  // bytes are still held.
  bytes.data.reset();
  // Gives back what was announced, not bytes.size, which differs for a pipe. A failed read comes
  // through here too; otherwise its share would stay counted for the rest of the run.
  release_memory(memory, announced);
  if (failure != 0) say_cannot_read(say, input, read_error(failure));
  return failure == 0;
}

int run(const Command& command, const Parsed& parsed) {
  RunSettings run{};
  if (const int status = run_settings_of(command, parsed, run); status != kExitOk) return status;
  // One count for the whole run: the lambda captures it by reference, so files read side by side
  // share one bound.
  WholeMemory memory;
  const auto job = [&](Input& input, const Say& say) { return checksum(say, memory, input); };
  return run_inputs(command, parsed.operands, run, {job, nullptr}).status;
}

constexpr const Option* kOptions[] = {&kJobs, &kFollow, &kRecursive, &kProgressOption,
                                      &kNoProgress};

constexpr Exit kExits[] = {
    {0, "every file was checksummed"},
    {1, "a file could not be read (the others are still checksummed)"},
    {2, "the command line was wrong"},
    {130, "stopped by SIGINT (128 and the signal's number: 143 SIGTERM, 129 SIGHUP)"},
};

constexpr Example kExamples[] = {
    {"vellora crc16 digits.txt", "0x906e digits.txt, for the digits 1 to 9"},
    {"vellora crc16 -r data/ > sums.txt", "the checksum of every file under data/"},
};

}  // namespace

// Takes zero or more FILEs: 0 is the fewest, and -1 sets no upper limit.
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
    run,
    kExamples};

}  // namespace vellora::tool
