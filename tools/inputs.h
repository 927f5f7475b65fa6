// The inputs of a command that reads FILEs, the same in every such command:
// "-" is standard input, and so is no FILE at all unless standard input is a
// terminal; with -r a directory is walked (regular files only, names in
// byte order, symbolic links inside followed only with -L); anything that
// is not a regular file is passed over without being opened for a read
// that could wait forever (a FIFO) or disturb it (a device).
#pragma once

#include <sys/stat.h>

#include <functional>
#include <span>
#include <string>

#include "tools/cli.h"

struct ToolInput {
  std::string path;     // as given or as found under a directory; "-" for standard input
  bool standard_input;
  int fd;               // open for reading; -1 when it could not be read
  int error;            // the errno when fd is -1, or 0 for not_regular
  const char* not_regular;  // fd -1 and error 0: "a FIFO", "a directory", ...
  struct stat facts;    // of fd, when open
};

struct ToolWalk {
  bool recursive;  // -r: directories are walked (no FILE: the current one)
  bool follow;     // -L: symbolic links inside them are followed
};

// The options of every command that walks directories, and what they say.
inline constexpr ToolOption TOOL_FOLLOW_OPTION = {
    'L', "--follow", nullptr, ToolValue::none,
    "with -r, follow symbolic links inside directories too"};
inline constexpr ToolOption TOOL_RECURSIVE_OPTION = {
    'r', "--recursive", nullptr, ToolValue::none,
    "take the regular files under each directory FILE, names in byte order, symbolic links "
    "not followed; no FILE: the current directory"};
ToolWalk tool_walk_of(const ToolParsed& parsed);

// What a file that is not a regular one is: "a FIFO", "a directory", ...
const char* tool_kind_of(mode_t mode);

// Words for why an input could not be read.
std::string tool_unreadable(const ToolInput& input);

// Says on standard error that the input could not be read, and why.
void tool_say_unreadable(const ToolCommand& command, const ToolInput& input);

// Calls each for every input in order, inputs that could not be read
// included (fd -1); each input's descriptor is closed after the call.
// TOOL_EXIT_USAGE without a call when there is no FILE and standard input
// is a terminal (after saying so), else TOOL_EXIT_OK.
int tool_each_input(const ToolCommand& command, std::span<const char* const> operands,
                    ToolWalk walk, const std::function<void(ToolInput&)>& each);

// The input's first bytes, up to count: one whole read as the library makes
// it. 0 with error 0 at the end of an empty input.
size_t tool_read_start(int fd, uint8_t* out, size_t count, int& error);

// Whether more of the input follows the first count bytes that were read:
// a regular file tells by its size; a pipe read to its bound may go on.
bool tool_more_follows(const ToolInput& input, size_t count, size_t bound);
