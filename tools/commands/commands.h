// The tool's commands, each in a file of its own here, and the tool itself.
#pragma once

#include <string_view>

#include "tools/cli/command.h"
#include "tools/cli/docs.h"

namespace vellora::tool {

extern const Command kTool;  // the tool's own options, before a command's name
extern const Option kLogOption;
extern const Option kVersionOption;
extern const Option kGenerateOption;

extern const Command kDetect;
extern const Command kConvert;
extern const Command kCrc16;
extern const Command kEncode;
extern const Command kDecode;
extern const Command kSave;
extern const Command kLoad;
extern const Command kCheck;
extern const Command kHelp;

// The tool and every command, in the order the help lists them.
Commands all_commands();

// The command of that name, or null.
const Command* find_command(std::string_view name);

// Says that there is no such command, with the likely one; kExitUsage.
int unknown_command(const char* name);

// --version: the version and a fingerprint of the build's default key.
void print_version();

// --generate KIND: the manual page or the bash completion on standard
// output; kExitUsage after saying what is wrong with KIND.
int generate(const char* kind);

}  // namespace vellora::tool
