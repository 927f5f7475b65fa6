// vellora: the library's jobs from a shell, run by the library's own code:
// encoding detection, CRC-16, the scrambler and CRC data files; and turning
// a detected file into UTF-8 text.
#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <span>
#include <vector>

#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/run/say.h"

using namespace vellora::tool;

namespace {

// The tool's own options and the command's name; answers the exit status
// when they are all there is to do, else -1 with the command to run.
int run_tool(std::span<const char* const> args, const Command*& command, Parsed& parsed) {
  const Parse outcome = parse(kTool, args, parsed);
  if (outcome == Parse::help) print_help(all_commands(), kTool, stdout);
  if (outcome == Parse::wrong) return usage_error(kTool, "%s", parsed.error.c_str());
  if (outcome != Parse::parsed) return kExitOk;
  if (parsed.has(kVersionOption)) {
    print_version();
    return kExitOk;
  }
  if (parsed.has(kGenerateOption)) return generate(parsed.value(kGenerateOption));
  if (parsed.operands.empty()) {
    print_help(all_commands(), kTool, stderr);
    return kExitUsage;
  }
  command = find_command(parsed.operands[0]);
  if (command == nullptr) return unknown_command(parsed.operands[0]);
  return -1;
}

// The status to exit with once standard output is written out. A write that
// failed, now or earlier, fails the run; an earlier one's errno is gone, and
// the words then say only that the write failed.
int flushed(const Command& command, int status) {
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout) != 0) {
    error(Say{command}, "cannot write standard output: %s", strerror(errno != 0 ? errno : EIO));
    return kExitFailed;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<const char*> args(argv + 1, argv + argc);
  const Command* command = nullptr;
  Parsed tool{};
  if (const int status = run_tool(args, command, tool); status >= 0) return flushed(kTool, status);

  Parsed parsed{};
  const std::span<const char* const> rest(tool.operands.data() + 1, tool.operands.size() - 1);
  const Parse outcome = parse(*command, rest, parsed);
  if (outcome == Parse::help) {
    print_help(all_commands(), *command, stdout);
    return flushed(*command, kExitOk);
  }
  if (outcome == Parse::wrong) return usage_error(*command, "%s", parsed.error.c_str());

  // The library logs every detection and save at verbose priority. The
  // tool's own words say everything it has to say, so the lines pass only
  // when asked for.
  __android_log_set_minimum_priority(tool.has(kLogOption) ? ANDROID_LOG_VERBOSE
                                                          : ANDROID_LOG_SILENT);
  return flushed(*command, command->run(*command, parsed));
}
