// vellora save / load / check: CRC data files through the library's own
// file_save_data_crc and file_load_data_crc. The options and their checks
// are here; the saving and the loading are crc_file/crc_file.h.
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/file_io.h"
#include "tools/cli/numbers.h"
#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/crc_file/crc_file.h"
#include "tools/run/say.h"
#include "tools/run/whole.h"

namespace vellora::tool {
namespace {

// Shared by load and check. For a file of 102 bytes the default is 100, the same as --length 100
// or --length 0x64.
constexpr Option kLength = {
    0, "--length", "N", Value::number,
    "the payload's length in bytes, 1 to 2147483647 (decimal, or hex after 0x). Without it, "
    "the file's size less its 2 checksum bytes. A shorter N checks that many bytes against the "
    "stored checksum, which then does not match; a longer one finds the file too short"};

// --length, checked before anything is read. kExitOk, or kExitUsage after
// saying what is wrong with it.
int load_settings_of(const Command& command, const Parsed& parsed, LoadSettings& settings) {
  // The length of 0 is only a filler: it counts for nothing while length_given is false, and the
  // parse below replaces it when the option was given.
  settings = {parsed.has(kLength), 0};
  std::string why;
  // The && keeps parse_length from running without the option, when there is no value to parse. On
  // failure it leaves the reason in why.
  if (settings.length_given &&
      !parse_length(kLength, parsed.value(kLength), settings.length, why)) {
    // The reason is passed as an argument and not as the format, since it may quote what the user
    // typed, and a % in that must not be taken as a conversion.
    return usage_error(command, "%s", why.c_str());
  }
  return kExitOk;
}

int run_save(const Command& command, const Parsed& parsed) {
  // operands[0] needs no check here because kSave declares exactly one PATH (fewest 1, most 1);
  // kLoad and kCheck do the same. Relaxing those numbers would need a check in the run functions.
  return save_data_file(command, parsed.operands[0]);
}

int run_load(const Command& command, const Parsed& parsed) {
  LoadSettings settings{};
  // A bad --length ends the command here with the usage status, before the file is touched.
  if (const int status = load_settings_of(command, parsed, settings); status != kExitOk) {
    return status;
  }
  // Owns the payload until this function returns, so the early returns below need no clean-up.
  Bytes payload{};
  const int status = load_data_file(command, parsed.operands[0], settings, payload);
  if (status != kExitOk) return status;
  // The write starts only after load_data_file has succeeded with the whole payload in memory, so
  // a file that fails its checksum sends nothing down a pipe. A failure of the write itself can
  // still leave part of the payload written; its result is an errno value, which strerror puts
  // into words.
  if (const int failure = file_io::write_all(STDOUT_FILENO, payload.data.get(), payload.size);
      failure != 0) {
    error(Say{command}, "cannot write standard output: %s", strerror(failure));
    return kExitFailed;
  }
  return kExitOk;
}

// Takes the same path as run_load, checksum included, so the two commands agree on which files are
// good. The payload is loaded in full and then dropped.
int run_check(const Command& command, const Parsed& parsed) {
  LoadSettings settings{};
  if (const int status = load_settings_of(command, parsed, settings); status != kExitOk) {
    return status;
  }
  Bytes payload{};
  const int status = load_data_file(command, parsed.operands[0], settings, payload);
  // Only success is spoken of here. Any other status is passed on unchanged, so a script can go by
  // the exit status alone.
  if (status == kExitOk) print(Say{command}, "ok\n");
  return status;
}

constexpr const Option* kLengthOptions[] = {&kLength};

constexpr Exit kSaveExits[] = {
    {0, "saved"},
    {1, "standard input is empty or cannot be read, or the file cannot be written (why, on "
        "standard error)"},
    {2, "the command line was wrong"},
};

// One table for load and check, which fail in the same ways. For load, status 1 also covers a
// standard output that cannot be written.
constexpr Exit kLoadExits[] = {
    {0, "loaded, and the checksum matched"},
    {1, "the file failed: it cannot be read, is too short, or its checksum does not match"},
    {2, "the command line was wrong (a bad --length says why)"},
};

// A macro and not a constant, because the compiler joins adjacent string literals only: each help
// text below ends with it and stays one literal. It opens with two line feeds, the first to end
// the caller's last line and the second to leave a blank line.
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

// The empty braces are the option list: save takes no --length, as the payload's length is however
// much standard input holds.
constexpr Command kSave = {
    "save",
    "PATH < PAYLOAD",
    {"PATH", Value::file, 1, 1},
    "save standard input as a CRC data file",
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

constexpr Command kLoad = {
    "load",
    "PATH [--length N] > PAYLOAD",
    {"PATH", Value::file, 1, 1},
    "load a CRC data file, payload to standard output",
    "Loads the CRC data file at PATH with the library's file_load_data_crc,\n"
    "verifies its checksum and writes the unscrambled payload to standard\n"
    "output. When the file fails, nothing is written to standard output." FORMAT_AND_FAILURES,
    kLengthOptions,
    kLoadExits,
    run_load};

// Differs from kLoad in its words and its run function only; the options, exits and closing help
// text are shared, so a change to those shows in both commands.
constexpr Command kCheck = {
    "check",
    "PATH [--length N]",
    {"PATH", Value::file, 1, 1},
    "verify a CRC data file: ok, or the reason",
    "Loads and verifies the CRC data file at PATH as vellora load does, without\n"
    "printing the payload: prints \"ok\" when the checksum matches, or the reason\n"
    "on standard error." FORMAT_AND_FAILURES,
    kLengthOptions,
    kLoadExits,
    run_check};

}  // namespace vellora::tool
