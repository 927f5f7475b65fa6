// An input of a command that reads FILEs: a file named, one found under a
// directory, or standard input, open for reading or with the reason it is
// not; and how it is read and named.
#pragma once

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <string>

#include "tools/run/say.h"

namespace vellora::tool {

struct Input {
  std::string path;         // as given or as found under a directory; "-" for standard input
  bool standard_input;
  int fd;                   // open for reading; -1 when it could not be read
  int error;                // the errno when fd is -1, or 0 for not_regular
  const char* not_regular;  // fd -1 and error 0: "a FIFO", "a directory", ...
  struct stat facts;        // of fd, when open
  bool found = false;       // found under a directory, not named
  // The directory it was found in, open while it is read, and its name
  // there; AT_FDCWD and the path for a file named.
  int folder_fd = AT_FDCWD;
  // Its place among the run's inputs, from 0: what is said of it is put
  // in that order, however many jobs ran.
  unsigned long long order = 0;
};

// The input's name as openat(folder_fd, ...) takes it.
const char* name_in_folder(const Input& input);

// Opens a path of any length: one past PATH_MAX (a deep tree's) a piece at
// a time, each piece from the directory the one before it opened.
int open_path(const std::string& path, int flags);

// How an input is opened for reading: without waiting for a FIFO's writer
// and without becoming a controlling terminal; regular files read as ever.
inline constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The path of a name found in the directory at dir.
std::string path_in(const std::string& dir, const char* name);

// How messages name the input: "standard input", or its path as lines show it.
std::string shown_name(const Input& input);

// What a file that is not a regular one is: "a FIFO", "a directory", ...
const char* file_kind(mode_t mode);

// Words for why an input could not be opened: its errno, or what it is.
std::string unreadable(const Input& input);

// Words for why a file at path could not be replaced, after the errno of
// the try: where it is EPERM and the file's folder, or the file, is
// append-only or immutable (chattr +a, +i), that is said.
std::string why_not_replaced(const char* path, int error);

// Says that the input could not be read, and why: the errno's words.
void say_cannot_read(const Say& say, const Input& input, const char* why);

// Up to count bytes, one whole read as the library makes it: until count
// bytes, the end or an error. 0 with error 0 at the end of the input. A
// stream is read as it has something to read, so that a run asked to stop
// stops (stop.h); EINTR then.
size_t read_up_to(const Input& input, uint8_t* out, size_t count, int& error);

// The input's first bytes, up to count, as read_up_to reads them; a file
// named whose size tells that it ends before count is read to that size,
// which saves the read that would only find its end.
size_t read_start(const Input& input, uint8_t* out, size_t count, int& error);

// Whether more of the input follows the first count bytes that were read:
// a regular file tells by its size; a pipe read to its bound may go on.
bool more_follows(const Input& input, size_t count, size_t bound);

}  // namespace vellora::tool
