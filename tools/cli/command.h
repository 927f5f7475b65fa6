// The tool's command table: each command and each option defined once, and
// everything else (the parser, --help, the manual page, the bash completion)
// made from it.
#pragma once

#include <span>

namespace vellora::tool {

// Exit statuses, the same in every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the job failed for at least one input
inline constexpr int kExitUsage = 2;   // the command line was wrong; nothing was done
inline constexpr int kExitWeak = 3;    // --strict, and a verdict was weak

// What an option's value or a command's operands are, for the completion.
enum class Value { none, number, encoding, kind, file, command };

// One option, defined once as a named constant: code reaches it by that
// name, so a misspelt one does not compile. Texts are plain words; help and
// the manual page wrap them.
struct Option {
  char short_name;         // 0 for none
  const char* long_name;   // with its dashes: "--brief"
  const char* value_name;  // "ENC", or null for a flag
  Value value;
  const char* help;
  const char* choices = nullptr;  // the values it takes, when they are few: "man bash"
};

// --help (and -h) is every command's; the tables do not list it.
inline constexpr Option kHelpOption = {'h', "--help", nullptr, Value::none, "this text"};

struct Exit {
  int status;
  const char* meaning;
};

struct Parsed;

// How many operands a command takes, and what they are called in messages.
struct Operands {
  const char* name;  // "FILE", "PATH", "COMMAND"
  Value value;
  int min;
  int max;  // -1: any number
};

// One command. The description is paragraphs split by blank lines; a line
// that starts with two spaces is shown as it is (an example, a table).
struct Command {
  const char* name;      // null for the tool itself, whose options come before a command
  const char* synopsis;  // after the name in the usage line: "[OPTION...] [FILE...]"
  Operands operands;
  const char* summary;   // one line in the tool's list of commands
  const char* description;
  std::span<const Option* const> options;
  std::span<const Exit> exits;
  int (*run)(const Command& command, const Parsed& parsed);  // null for the tool itself
};

}  // namespace vellora::tool
