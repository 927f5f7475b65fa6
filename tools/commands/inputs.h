// The inputs of a command that reads FILEs, the same in every such command:
// "-" is standard input, and so is no FILE at all unless standard input is a
// terminal; with -r a directory is walked (regular files only, names in
// byte order, symbolic links inside followed only with -L); anything that
// is not a regular file is passed over without being opened for a read
// that could wait forever (a FIFO) or disturb it (a device).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <functional>
#include <span>
#include <string>

#include "tools/cli/command.h"
#include "tools/cli/parse.h"

namespace vellora::tool {

struct Input {
  std::string path;         // as given or as found under a directory; "-" for standard input
  bool standard_input;
  int fd;                   // open for reading; -1 when it could not be read
  int error;                // the errno when fd is -1, or 0 for not_regular
  const char* not_regular;  // fd -1 and error 0: "a FIFO", "a directory", ...
  struct stat facts;        // of fd, when open
};

// How messages name the input: "standard input", or its path as lines show it.
std::string shown_name(const Input& input);

// The options of every command that walks directories.
inline constexpr Option kFollow = {'L', "--follow", nullptr, Value::none,
                                   "with -r, follow symbolic links inside directories too"};
inline constexpr Option kRecursive = {
    'r', "--recursive", nullptr, Value::none,
    "take the regular files under each directory FILE, names in byte order, symbolic links "
    "not followed; no FILE: the current directory"};

struct Walk {
  bool recursive;  // -r: directories are walked (no FILE: the current one)
  bool follow;     // -L: symbolic links inside them are followed
};
Walk walk_of(const Parsed& parsed);

// What a command does with its inputs. read: the job on an input open for
// reading (closed after it), false when it failed, after saying why.
// unread: null, or called after an input that could not be read was said
// to be so (for a record of it).
struct Job {
  std::function<bool(Input&)> read;
  std::function<void(const Input&)> unread;
};

// Runs the job on every input the operands name, in order. kExitUsage
// without a job when there is no FILE and standard input is a terminal
// (after saying so); kExitFailed when an input could not be read or its job
// failed; else kExitOk.
int each_input(const Command& command, std::span<const char* const> operands, Walk walk,
               const Job& job);

// Says that the input could not be read, and why: the errno's words.
void say_cannot_read(const Command& command, const Input& input, const char* why);

// What a file that is not a regular one is: "a FIFO", "a directory", ...
const char* file_kind(mode_t mode);

// Words for why an input could not be opened: its errno, or what it is.
std::string unreadable(const Input& input);

// The input's first bytes, up to count: one whole read as the library makes
// it. 0 with error 0 at the end of an empty input.
size_t read_start(int fd, uint8_t* out, size_t count, int& error);

// Whether more of the input follows the first count bytes that were read:
// a regular file tells by its size; a pipe read to its bound may go on.
bool more_follows(const Input& input, size_t count, size_t bound);

}  // namespace vellora::tool
