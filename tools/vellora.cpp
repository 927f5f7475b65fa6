// vellora: the library's jobs from a shell, run by the library's own code:
// encoding detection, CRC-16, the scrambler and CRC data files; and turning
// a detected file into UTF-8 text.
#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string_view>

#include "storage/crc16.h"
#include "storage/scramble.h"
#include "tools/cli.h"
#include "tools/docs.h"

extern const ToolCommand TOOL_DETECT;
extern const ToolCommand TOOL_CONVERT;
extern const ToolCommand TOOL_CRC16;
extern const ToolCommand TOOL_ENCODE;
extern const ToolCommand TOOL_DECODE;
extern const ToolCommand TOOL_SAVE;
extern const ToolCommand TOOL_LOAD;
extern const ToolCommand TOOL_CHECK;
extern const ToolCommand TOOL_HELP;

namespace {

constexpr const ToolCommand* kCommands[] = {&TOOL_DETECT, &TOOL_CONVERT, &TOOL_CRC16,
                                            &TOOL_ENCODE, &TOOL_DECODE,  &TOOL_SAVE,
                                            &TOOL_LOAD,   &TOOL_CHECK,   &TOOL_HELP};

// The text whose scrambled form's CRC-16 is the key's fingerprint.
constexpr char kFingerprintText[] = "vellora key fingerprint";

void print_version() {
  uint8_t text[sizeof kFingerprintText - 1];
  memcpy(text, kFingerprintText, sizeof text);
  data_encode(text, static_cast<int32_t>(sizeof text), 0);
  const auto fingerprint = static_cast<unsigned>(crc16_get_value(text, sizeof text));
  printf("vellora %s (libVellora_common %s)\ndefault key fingerprint 0x%04x\n", VELLORA_VERSION,
         VELLORA_VERSION, fingerprint);
}

int usage_error() {
  fputs("Try 'vellora --help'.\n", stderr);
  return TOOL_EXIT_USAGE;
}

int generate(std::string_view kind) {
  if (kind == "man") {
    tool_write_manual(stdout);
  } else if (kind == "bash") {
    tool_write_bash_completion(stdout);
  } else {
    tool_error(nullptr, "--generate: '%.*s' is neither man nor bash",
               static_cast<int>(kind.size()), kind.data());
    return usage_error();
  }
  return TOOL_EXIT_OK;
}

int run_help(const ToolCommand& command, const ToolParsed& parsed) {
  if (parsed.operands.empty()) {
    tool_print_help(TOOL_MAIN, stdout);
    return TOOL_EXIT_OK;
  }
  if (parsed.operands.size() > 1) {
    return tool_usage_error(command, "one COMMAND at most ('%s' is a second)",
                            parsed.operands[1]);
  }
  const ToolCommand* wanted = tool_find_command(parsed.operands[0]);
  if (wanted == nullptr) {
    tool_error(nullptr, "unknown command '%s'", parsed.operands[0]);
    return usage_error();
  }
  tool_print_help(*wanted, stdout);
  return TOOL_EXIT_OK;
}

constexpr ToolOptionSpec kMainOptions[] = {
    {0, "--log", nullptr, ToolValue::none,
     "let the library's own log lines (verbose, tag \"vellora_jni\") through to standard error"},
    {'V', "--version", nullptr, ToolValue::none,
     "print the version and a fingerprint of this build's default key (the CRC-16 of the text "
     "\"vellora key fingerprint\" scrambled under it, as printf 'vellora key fingerprint' | "
     "vellora encode | vellora crc16 gives): builds that show different fingerprints read each "
     "other's CRC data files as other bytes"},
    {0, "--generate", "KIND", ToolValue::kind,
     "write the manual page (man) or the bash completion (bash) to standard output, as they are "
     "installed"},
};

constexpr ToolExitSpec kMainExits[] = {
    {0, "success"},
    {1, "the job failed for at least one input: a file that cannot be read, a conversion "
        "error, a checksum mismatch, a file too short, ... (each said on standard error; the "
        "other inputs are still done)"},
    {2, "the command line was wrong; nothing was done"},
    {3, "vellora detect --strict: a verdict was weak (and nothing failed)"},
};

constexpr ToolExitSpec kHelpExits[] = {
    {0, "the help was shown"},
    {2, "no such command"},
};

}  // namespace

extern const ToolOptionSpec TOOL_HELP_OPTION = {'h', "--help", nullptr, ToolValue::none,
                                                "this text"};

extern const ToolCommand TOOL_MAIN = {
    "vellora", "[OPTION...] [--] COMMAND [ARG...]", ToolValue::command,
    "encoding detection and CRC data files of libVellora_common, from a shell",
    R"(Asks libVellora_common about files from a shell, with the library's own
code: the verdicts, checksums and files are exactly the app's. It also says
when the library's verdict is weak, looks deeper when asked, and turns a
file into UTF-8 text.

"vellora COMMAND --help" and "vellora help COMMAND" tell more of each
command. In every command, FILE "-" means standard input (PATH "-" of save:
standard output), options may come anywhere, and "--" ends them.)",
    kMainOptions,
    kMainExits,
    nullptr};

extern const ToolCommand TOOL_HELP = {
    "help",       "[COMMAND]",    ToolValue::command, "this help, or a command's",
    "Prints the tool's help, or with COMMAND, that command's.",
    {},           kHelpExits,     run_help};

std::span<const ToolCommand* const> tool_commands() { return kCommands; }

const ToolCommand* tool_find_command(std::string_view name) {
  for (const ToolCommand* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

int main(int argc, char** argv) {
  std::span<char* const> args(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
  bool log = false;
  while (!args.empty() && args[0][0] == '-') {
    const std::string_view option = args[0];
    args = args.subspan(1);
    if (option == "--") break;
    if (option == "--help" || option == "-h") {
      tool_print_help(TOOL_MAIN, stdout);
      return TOOL_EXIT_OK;
    }
    if (option == "--version" || option == "-V") {
      print_version();
      return TOOL_EXIT_OK;
    }
    if (option == "--log") {
      log = true;
      continue;
    }
    if (option.starts_with("--generate=")) return generate(option.substr(11));
    if (option == "--generate") {
      if (args.empty()) {
        tool_error(nullptr, "--generate needs a value: man or bash");
        return usage_error();
      }
      return generate(args[0]);
    }
    tool_error(nullptr, "unknown option '%.*s'", static_cast<int>(option.size()), option.data());
    return usage_error();
  }
  if (args.empty()) {
    tool_print_help(TOOL_MAIN, stderr);
    return TOOL_EXIT_USAGE;
  }
  const ToolCommand* command = tool_find_command(args[0]);
  if (command == nullptr) {
    tool_error(nullptr, "unknown command '%s'", args[0]);
    return usage_error();
  }
  ToolParsed parsed{};
  const ToolArgs result = tool_parse_args(*command, args.subspan(1), parsed);
  if (result != ToolArgs::parsed) return tool_exit(result);

  // The library logs every detection and save at verbose priority. The
  // tool's own words say everything it has to say, so the lines pass only
  // when asked for.
  __android_log_set_minimum_priority(log ? ANDROID_LOG_VERBOSE : ANDROID_LOG_SILENT);

  int status = command->run(*command, parsed);
  if (fflush(stdout) != 0 || ferror(stdout) != 0) {
    tool_error(command, "cannot write standard output: %s", strerror(errno));
    status = TOOL_EXIT_FAILED;
  }
  return status;
}
