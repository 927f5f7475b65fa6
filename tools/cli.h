// What the vellora tool's commands share: the command table that --help, the
// manual page and the bash completion are all made from, argument parsing,
// numbers from the command line, words on standard error, and whole inputs
// held in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

// Exit statuses, the same in every command.
inline constexpr int TOOL_EXIT_OK = 0;
inline constexpr int TOOL_EXIT_FAILED = 1;  // the job failed for at least one input
inline constexpr int TOOL_EXIT_USAGE = 2;   // the command line was wrong; nothing was done
inline constexpr int TOOL_EXIT_WEAK = 3;    // --strict, and a verdict was weak

// The longest buffer one library call takes: lengths are 32-bit signed.
inline constexpr size_t TOOL_MAX_LENGTH = INT32_MAX;

// What an option's value or a command's operands are, for the completion.
enum class ToolValue { none, number, encoding, kind, file, command };

// One option. Texts are plain words; help and the manual page wrap them.
struct ToolOptionSpec {
  char short_name;         // 0 for none
  const char* long_name;   // with its dashes: "--brief"
  const char* value_name;  // "ENC", or null for a flag
  ToolValue value;
  const char* help;
};

struct ToolExitSpec {
  int status;
  const char* meaning;
};

struct ToolParsed;

// One command. The description is paragraphs split by blank lines; a line
// that starts with two spaces is shown as it is (an example, a table).
struct ToolCommand {
  const char* name;
  const char* operands;  // after the name in the usage line: "[OPTION...] [FILE...]"
  ToolValue operand_value;
  const char* summary;   // one line in the tool's list of commands
  const char* description;
  std::span<const ToolOptionSpec> options;  // --help is every command's, not listed
  std::span<const ToolExitSpec> exits;
  int (*run)(const ToolCommand& command, const ToolParsed& parsed);
};

// Every command, in the order the help lists them.
std::span<const ToolCommand* const> tool_commands();
const ToolCommand* tool_find_command(std::string_view name);

// The tool itself, as a command without a run: its options come before a
// command's name.
extern const ToolCommand TOOL_MAIN;
extern const ToolOptionSpec TOOL_HELP_OPTION;

// What a command line gave: each option of the command's table in table
// order, and the operands in order.
struct ToolParsed {
  const ToolCommand* command;
  std::vector<bool> given;
  std::vector<const char*> values;  // the last value given
  std::vector<const char*> operands;

  // Whether the option was given, and its value; the name must be in the
  // command's table (a misspelt name aborts: it is the tool's fault).
  bool flag(std::string_view long_name) const;
  const char* value(std::string_view long_name) const;
};

enum class ToolArgs { parsed, help_shown, usage_error };

// Splits args into options and operands by the command's table: options
// anywhere, "--name value", "--name=value", "-x", bundled "-xy", "-fVALUE"
// and "-f VALUE"; "--" ends the options and "-" alone is an operand. Prints
// the command's help for --help or -h. Says what is wrong before answering
// usage_error.
ToolArgs tool_parse_args(const ToolCommand& command, std::span<char* const> args,
                         ToolParsed& parsed);

// The exit status of a command line that was not parsed for a job: 0 after
// its help, TOOL_EXIT_USAGE after an error.
int tool_exit(ToolArgs args);

// Writes "vellora COMMAND: " (or "vellora: " for a null command), the
// formatted words and a line feed to standard error.
void tool_error(const ToolCommand* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Says what is wrong with the command line, points at the command's --help
// and answers TOOL_EXIT_USAGE.
int tool_usage_error(const ToolCommand& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A scrambler key: decimal from -2147483648 to 4294967295, or hex from 0x0
// to 0xffffffff, taken as its 32-bit pattern. False after naming the option
// and saying what is wrong.
bool tool_parse_key(const ToolCommand& command, const char* option, const char* text,
                    int32_t& key);

// A length from 1 to TOOL_MAX_LENGTH, decimal or 0x hex. False after naming
// the option and saying what is wrong.
bool tool_parse_length(const ToolCommand& command, const char* option, const char* text,
                       int32_t& length);

struct ToolFree {
  void operator()(uint8_t* bytes) const { free(bytes); }
};

// Bytes on the heap; data is null while size is 0.
struct ToolBytes {
  std::unique_ptr<uint8_t[], ToolFree> data;
  size_t size;
};

// size bytes on the heap, or false when memory is short.
bool tool_allocate(size_t size, ToolBytes& bytes);

// Reads fd to its end. 0, or an errno: EFBIG past TOOL_MAX_LENGTH bytes,
// ENOMEM when memory is short, else the read's own.
int tool_read_whole(int fd, ToolBytes& bytes);

// Words for an errno from tool_read_whole.
const char* tool_read_error(int error);

// Writes every byte to fd. 0 or the write's errno.
int tool_write_whole(int fd, const uint8_t* bytes, size_t size);

// "1 byte", "2 bytes": for messages about sizes.
struct ToolCount {
  char text[40];
};
ToolCount tool_bytes(long long count);
