// The tool's documentation, all made from the command table (tools/cli.h):
// each command's --help, the tool's --help, the manual page and the bash
// completion. Nothing here is written by hand a second time.
#pragma once

#include <stdio.h>

#include "tools/cli.h"

// The command's help: usage line, description, options, exit statuses.
// For TOOL_MAIN, the tool's help with the list of commands.
void tool_print_help(const ToolCommand& command, FILE* out);

// The manual page, vellora(1), in roff (man(7) macros).
void tool_write_manual(FILE* out);

// A bash completion script for the vellora command.
void tool_write_bash_completion(FILE* out);
