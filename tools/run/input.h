// An input of a command that reads FILEs, and the one place that opens,
// fstats and classifies it: a file named, one found under a directory, or
// standard input, open for reading (an Input) or with the reason it is not
// (an Unreadable); and how it is read and named.
#pragma once

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <variant>

#include "tools/run/say.h"

namespace vellora::tool {

// An input open for reading.
struct Input {
  std::string path;     // as given or as found under a directory; "-" for standard input
  bool standard_input;
  int fd;
  struct stat facts;    // of fd
  bool found;           // found under a directory, not named
  // The directory it was found in (or, for a path past PATH_MAX, the one
  // it was opened from), open while it is read, and its name there;
  // AT_FDCWD and the path for a file named.
  int folder_fd;
  // Its place among the run's inputs, from 0: what is said of it is put
  // in that order, however many jobs ran.
  unsigned long long order;
  bool owns_folder;     // folder_fd is closed with the input
};

// An input that could not be opened for reading, and why: its errno, or
// what it is where that is not a file to read.
struct Unreadable {
  std::string path;
  bool standard_input;
  int error;                // the errno, or 0 for not_regular
  const char* not_regular;  // error 0: "a FIFO", "a socket", ...
  bool found;
  unsigned long long order;
};

// An entry found under a directory that is no longer a regular file (or
// has become a symbolic link not followed): passed over, as the walk
// passes such entries over.
struct PassedOver {};

using Opened = std::variant<Input, Unreadable, PassedOver>;

// How an input is opened. found: an entry of a directory, the directory
// open at the at of open_input: a symbolic link is not followed unless
// follow, and anything but a regular file is passed over. Else a name
// given: streams: a FIFO or a character device is read as a stream, as
// cat reads it (a FIFO without waiting for its writer: reads wait for
// something to read, read_up_to); else only a regular file is read.
struct OpenRules {
  bool found;
  bool follow;
  bool streams;
};

// Opens, fstats and classifies the input at path: relative to the
// directory open at at (with its name there), or AT_FDCWD and a path of
// any length. Where another process holds a lease on the file (a run of
// convert --in-place putting a new file in its place), the open is tried
// again for a while: the path then names the new file.
Opened open_input(int at, const std::string& path, const char* name, unsigned long long order,
                  const OpenRules& rules);

// Standard input, as it is.
Opened open_standard_input(unsigned long long order);

// Closes what the input holds (standard input stays open).
void close_input(Input& input);

// A file (or a directory, as the walk listed it) by its device and inode:
// never two files as one.
using FileId = std::pair<dev_t, ino_t>;

// The directory at path opened again, if it is still the one listed: its
// descriptor; else -1, with errno (0 where another directory took its
// place).
int open_directory(const std::string& path, const FileId& id);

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

// The folder a path names its file in: "." for a name alone, "/" for one
// at the root.
std::string folder_of(const std::string& path);

// How messages name the input: "standard input", or its path as lines show it.
std::string shown_name(const Input& input);
std::string shown_name(const Unreadable& input);

// What a file that is not a regular one is: "a FIFO", "a directory", ...
const char* file_kind(mode_t mode);

// Words for why an input could not be opened: its errno, or what it is.
std::string unreadable(const Unreadable& input);

// What a command may do with an input that is no regular file, in words:
// where it replaces regular files only, that; else how to read it anyway
// ("to read it anyway: vellora COMMAND - < FILE").
std::string not_regular_hint(const char* command, bool regular_only);

// Words for why a file could not be replaced, after the errno of the try:
// where it is EPERM and the file's folder, or the file, is append-only or
// immutable (chattr +a, +i), that is said. The file is name in the folder
// open at folder (AT_FDCWD: a path), so that a path past PATH_MAX is
// looked at too.
std::string why_not_replaced(int folder, const char* name, int error);

// Says that the input could not be read, and why: the errno's words.
void say_cannot_read(const Say& say, const Input& input, const char* why);

// Up to count bytes, one whole read as the library makes it: until count
// bytes, the end or an error. 0 with error 0 at the end of the input. A
// stream is read as it has something to read, so that a run asked to stop
// stops (wait_readable); EINTR then.
size_t read_up_to(const Input& input, uint8_t* out, size_t count, int& error);

// The same of a descriptor, a regular file's or a stream's.
size_t read_up_to(int fd, bool regular, uint8_t* out, size_t count, int& error);

// The input's first bytes, up to count, as read_up_to reads them; a file
// named whose size tells that it ends before count is read to that size,
// which saves the read that would only find its end.
size_t read_start(const Input& input, uint8_t* out, size_t count, int& error);

// Whether more of the input follows the first count bytes that were read:
// a regular file tells by its size; a pipe read to its bound may go on.
bool more_follows(const Input& input, size_t count, size_t bound);

// Waits until fd has something to read, or its end (a FIFO's writer gone),
// looking a few times a second whether the run is asked to stop: a stream
// whose writer is silent, or a FIFO that has none, would otherwise hold a
// stopped run for ever (a signal does not end a read it interrupts). False,
// with errno EINTR, once the run is asked to stop.
bool wait_readable(int fd);

}  // namespace vellora::tool
