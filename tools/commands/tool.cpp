// The tool itself: its own options, its version, the documents it writes
// about itself, and the list of its commands.
#include <stdio.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "storage/crc16.h"
#include "storage/scramble.h"
#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/commands/encodings.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

constexpr const Command* kCommands[] = {&kDetect, &kConvert, &kCrc16, &kEncode, &kDecode,
                                        &kSave,   &kLoad,    &kCheck, &kHelp};

// The text whose scrambled form's CRC-16 is the key's fingerprint.
constexpr char kFingerprintText[] = "vellora key fingerprint";

constexpr const Option* kOptions[] = {&kLogOption, &kVersionOption, &kGenerateOption};

constexpr Exit kExits[] = {
    {0, "success"},
    {1, "the job failed for at least one input: a file that cannot be read, a conversion "
        "error, a checksum mismatch, a file too short, ... (each said on standard error; the "
        "other inputs are still done, except where convert writes one output, which stops "
        "there)"},
    {2, "the command line was wrong; nothing was done"},
    {3, "vellora detect --strict: a verdict was weak (and nothing failed)"},
    {130, "a signal stopped a run over files: 128 and its number (130 SIGINT, 143 SIGTERM, "
          "129 SIGHUP); what was done is whole, and nothing half-made is left"},
};

}  // namespace

constexpr Option kLogOption = {
    0, "--log", nullptr, Value::none,
    "let the library's own log lines (verbose, tag \"vellora_jni\") through to standard error"};

constexpr Option kVersionOption = {
    'V', "--version", nullptr, Value::none,
    "print the version and a fingerprint of this build's default key (the CRC-16 of the text "
    "\"vellora key fingerprint\" scrambled under it, as printf 'vellora key fingerprint' | "
    "vellora encode | vellora crc16 gives): builds that show different fingerprints read each "
    "other's CRC data files as other bytes"};

constexpr Option kGenerateOption = {
    0, "--generate", "KIND", Value::kind,
    "write the manual page (man) or the bash completion (bash) to standard output, as they are "
    "installed",
    "man bash"};

constexpr Command kTool = {
    nullptr,
    "[OPTION...] [--] COMMAND [ARG...]",
    {"COMMAND", Value::command, 0, -1},
    "encoding detection and CRC data files of libVellora_common, from a shell",
    R"(Asks libVellora_common about files from a shell, with the library's own
code: the verdicts, checksums and files are exactly the app's. It also says
when the library's verdict is weak, looks deeper when asked, and turns a
file into UTF-8 text.

"vellora COMMAND --help" and "vellora help COMMAND" tell more of each
command. In every command, FILE "-" means standard input (PATH "-" of save:
standard output), options may come anywhere, and "--" ends them.)",
    kOptions,
    kExits,
    nullptr};

Commands all_commands() {
  static const std::string encodings = encoding_words();
  return {kTool, kCommands, encodings};
}

const Command* find_command(std::string_view name) {
  for (const Command* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

int unknown_command(const char* name) {
  std::vector<const char*> names;
  for (const Command* command : kCommands) names.push_back(command->name);
  const char* guess = meant(name, names);
  if (guess == nullptr) return usage_error(kTool, "unknown command '%s'", name);
  return usage_error(kTool, "unknown command '%s' (did you mean %s?)", name, guess);
}

void print_version() {
  uint8_t text[sizeof kFingerprintText - 1];
  memcpy(text, kFingerprintText, sizeof text);
  data_encode(text, static_cast<int32_t>(sizeof text), 0);
  const auto fingerprint = static_cast<unsigned>(crc16_get_value(text, sizeof text));
  print(Say{kTool}, "vellora %s (libVellora_common %s)\ndefault key fingerprint 0x%04x\n",
        VELLORA_VERSION, VELLORA_VERSION, fingerprint);
}

int generate(const char* kind) {
  const std::string_view wanted = kind;
  if (wanted == "man") {
    write_manual(all_commands(), stdout);
  } else if (wanted == "bash") {
    write_completion(all_commands(), stdout);
  } else {
    return usage_error(kTool, "--generate: '%s' is neither man nor bash", kind);
  }
  return kExitOk;
}

}  // namespace vellora::tool
