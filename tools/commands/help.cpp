// vellora help [COMMAND]: the tool's help, or a command's.
#include <stdio.h>

#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

int run(const Command& /*command*/, const Parsed& parsed) {
  // Asking for help without a COMMAND is a success, so the text goes to standard output, where it
  // can be piped to a pager.
  if (parsed.operands.empty()) {
    print_help(all_commands(), kTool, stdout);
    return kExitOk;
  }
  const Command* wanted = find_command(parsed.operands[0]);
  // A null result means that no command has this name; unknown_command supplies the exit status.
  if (wanted == nullptr) return unknown_command(parsed.operands[0]);
  print_help(all_commands(), *wanted, stdout);
  return kExitOk;
}

constexpr Exit kExits[] = {
    {0, "the help was shown"},
    {2, "no such command"},
};

}  // namespace

// At most one COMMAND is accepted, so run looks at operands[0] alone.
constexpr Command kHelp = {
    "help", "[COMMAND]", {"COMMAND", Value::command, 0, 1}, "this help, or a command's",
    "Prints the tool's help, or with COMMAND, that command's.",
    {},     kExits,      run};

}  // namespace vellora::tool
