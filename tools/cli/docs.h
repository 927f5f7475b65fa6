// The tool's documentation, all made from the command table: each
// command's --help, the tool's --help with its list of commands, the manual
// page and the bash completion. Nothing here is written by hand twice.
#pragma once

#include <stdio.h>

#include <span>

#include "tools/cli/command.h"

namespace vellora::tool {

// The tool itself and its commands, in the order the help lists them.
struct Commands {
  const Command& tool;
  std::span<const Command* const> each;
};

// A command's help: usage line, description, options, exit statuses; for
// the tool itself, with the list of its commands.
void print_help(const Commands& commands, const Command& command, FILE* out);

// The manual page, vellora(1), in roff (man(7) macros).
void write_manual(const Commands& commands, FILE* out);

// A bash completion script for the vellora command.
void write_completion(const Commands& commands, FILE* out);

}  // namespace vellora::tool
