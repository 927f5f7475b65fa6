// What the vellora tool's commands share: the command table entry, argument
// parsing, numbers from the command line, words on standard error, and
// whole inputs held in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <span>
#include <vector>

// Exit statuses: 0 success, 1 the job failed, 2 the command line was wrong.
inline constexpr int TOOL_EXIT_OK = 0;
inline constexpr int TOOL_EXIT_FAILED = 1;
inline constexpr int TOOL_EXIT_USAGE = 2;

// The longest buffer one library call takes: lengths are 32-bit signed.
inline constexpr size_t TOOL_MAX_LENGTH = INT32_MAX;

struct ToolCommand {
  const char* name;
  const char* synopsis;  // the command's line in the tool's --help
  const char* help;      // the command's --help, from its usage line on
  int (*run)(const ToolCommand& command, std::span<char* const> args);
};

extern const ToolCommand TOOL_DETECT;
extern const ToolCommand TOOL_CRC16;
extern const ToolCommand TOOL_ENCODE;
extern const ToolCommand TOOL_DECODE;
extern const ToolCommand TOOL_SAVE;
extern const ToolCommand TOOL_LOAD;
extern const ToolCommand TOOL_CHECK;

// Writes "vellora COMMAND: " (or "vellora: " for a null command), the
// formatted words and a line feed to standard error.
void tool_error(const ToolCommand* command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// An option a command accepts, and what the command line gave for it.
struct ToolOption {
  const char* name;  // with its dashes: "--key"
  bool takes_value;
  bool given;
  const char* value;  // the last one given
};

enum class ToolArgs { parsed, help_shown, usage_error };

// The exit status of a command line that was not parsed for a job: 0 after
// its help, TOOL_EXIT_USAGE after an error.
int tool_exit(ToolArgs args);

// Says what is wrong with the command line, points at the command's --help
// and answers TOOL_EXIT_USAGE.
int tool_usage_error(const ToolCommand& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Splits args into options (anywhere; "--name value" or "--name=value") and
// operands; "--" ends the options and "-" alone is an operand. Prints the
// command's help for --help or -h. Says what is wrong before answering
// usage_error.
ToolArgs tool_parse_args(const ToolCommand& command, std::span<char* const> args,
                         std::span<ToolOption> options, std::vector<const char*>& operands);

// A scrambler key: decimal from -2147483648 to 4294967295, or hex from 0x0
// to 0xffffffff, taken as its 32-bit pattern. False after naming the option
// and saying what is wrong.
bool tool_parse_key(const ToolCommand& command, const ToolOption& option, int32_t& key);

// A length from 1 to TOOL_MAX_LENGTH, decimal or 0x hex. False after naming
// the option and saying what is wrong.
bool tool_parse_length(const ToolCommand& command, const ToolOption& option, int32_t& length);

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
