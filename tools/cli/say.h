// Words for people: lines on standard output, and errors on standard error
// as "vellora COMMAND: words" (the tool's own: "vellora: words").
#pragma once

#include "tools/cli/command.h"

namespace vellora::tool {

// printf to standard output.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "vellora COMMAND: ", the formatted words and a line feed on standard
// error, after whatever standard output holds (a note follows the line it
// is about, also when both go to one pipe).
void error(const Command& command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// error(), then a pointer to the command's --help; answers kExitUsage.
int usage_error(const Command& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace vellora::tool
