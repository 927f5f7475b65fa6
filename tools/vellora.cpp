// vellora: the library's jobs from a shell, run by the library's own code:
// encoding detection, CRC-16, the scrambler and CRC data files.
#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string_view>

#include "tools/cli.h"

namespace {

constexpr const ToolCommand* kCommands[] = {&TOOL_DETECT, &TOOL_CRC16, &TOOL_ENCODE, &TOOL_DECODE,
                                            &TOOL_SAVE,   &TOOL_LOAD,  &TOOL_CHECK};

const ToolCommand* find_command(std::string_view name) {
  for (const ToolCommand* command : kCommands) {
    if (name == command->name) return command;
  }
  return nullptr;
}

void print_help(FILE* out) {
  fputs(
      "Usage: vellora [--log] COMMAND [ARG...]\n"
      "       vellora COMMAND --help\n"
      "\n"
      "Asks libVellora_common about files from a shell, with the library's own\n"
      "code: the judgement, checksums and files are exactly the app's.\n"
      "\n"
      "Commands:\n",
      out);
  for (const ToolCommand* command : kCommands) fprintf(out, "  %s\n", command->synopsis);
  fputs(
      "\n"
      "Options:\n"
      "  --log   let the library's own log lines (verbose, tag \"vellora_jni\")\n"
      "          through to standard error\n"
      "  --help  this text; vellora COMMAND --help (or vellora help COMMAND)\n"
      "          tells more of each command\n"
      "\n"
      "Exit status: 0 on success, 1 when the job failed (a file that cannot be\n"
      "read, a checksum mismatch, a file too short, ...), 2 for a wrong command\n"
      "line. Every failure is said in words on standard error.\n",
      out);
}

int usage_error() {
  fputs("Try 'vellora --help'.\n", stderr);
  return TOOL_EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  std::span<char* const> args(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
  bool log = false;
  while (!args.empty() && args[0][0] == '-') {
    const std::string_view option = args[0];
    if (option == "--help" || option == "-h") {
      print_help(stdout);
      return TOOL_EXIT_OK;
    }
    if (option != "--log") {
      tool_error(nullptr, "unknown option '%s'", args[0]);
      return usage_error();
    }
    log = true;
    args = args.subspan(1);
  }
  if (args.empty()) {
    print_help(stderr);
    return TOOL_EXIT_USAGE;
  }

  const std::string_view name = args[0];
  if (name == "help") {
    if (args.size() == 1) {
      print_help(stdout);
      return TOOL_EXIT_OK;
    }
    const ToolCommand* command = find_command(args[1]);
    if (command == nullptr) {
      tool_error(nullptr, "unknown command '%s'", args[1]);
      return usage_error();
    }
    fputs(command->help, stdout);
    return TOOL_EXIT_OK;
  }
  const ToolCommand* command = find_command(name);
  if (command == nullptr) {
    tool_error(nullptr, "unknown command '%s'", args[0]);
    return usage_error();
  }

  // The library logs every detection and save at verbose priority. The
  // tool's own words say everything it has to say, so the lines pass only
  // when asked for.
  __android_log_set_minimum_priority(log ? ANDROID_LOG_VERBOSE : ANDROID_LOG_SILENT);

  int status = command->run(*command, args.subspan(1));
  if (fflush(stdout) != 0 || ferror(stdout) != 0) {
    tool_error(command, "cannot write standard output: %s", strerror(errno));
    status = TOOL_EXIT_FAILED;
  }
  return status;
}
