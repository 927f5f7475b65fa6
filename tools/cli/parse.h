// The one command-line parser, for the tool's own options and every
// command's: options anywhere ("--name value", "--name=value", "-x", bundled
// "-xy", "-fVALUE", "-f VALUE"), "--" ends them and "-" alone is an operand.
// The tool's own options end at its first operand, the command's name.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/command.h"

namespace vellora::tool {

// What a command line gave: each option of the command's table, and the
// operands in order.
struct Parsed {
  const Command* command;
  std::vector<bool> given;
  std::vector<const char*> values;  // the last value given
  std::vector<const char*> operands;
  std::string error;  // with Parse::wrong: what is wrong, for the caller to say

  // Whether the option was given, and its value (null when it was not).
  // The option must be in the command's table: asking for another aborts,
  // which is the tool's fault, not the user's.
  bool has(const Option& option) const;
  const char* value(const Option& option) const;
};

// The name a mistyped one most likely meant: the one it is the start of,
// when it is the start of one only, or else the nearest within an edit for
// every three bytes of it. Null when none is that near.
const char* meant(std::string_view name, std::span<const char* const> names);

enum class Parse { parsed, help, wrong };

// Splits args by the command's table and checks the operand count. help:
// --help or -h was met (nothing after it is looked at). wrong: the command
// line is wrong, and parsed.error says how.
Parse parse(const Command& command, std::span<const char* const> args, Parsed& parsed);

}  // namespace vellora::tool
