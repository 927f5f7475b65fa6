/*
 * Finds the inputs a command line names and hands each one, opened or with the reason it could not
 * be, to a callback. tool_each_input opens the operands and passes directories to walk_directory,
 * which recurses and sends regular files through visit_file. Descriptors opened here are also
 * closed here once the callback returns, so a callback must neither close nor keep them.
 * tool_read_start and tool_more_follows serve the reading of such an input, in that order.
 */
#include "tools/inputs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/file_io.h"
#include "tools/output.h"

namespace {

// Opened without waiting for a writer (O_NONBLOCK) and without becoming a
// controlling terminal; regular files read as ever.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

}  // namespace

// Regular files have no phrase of their own, so callers ask only once S_ISREG has failed.
const char* tool_kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

namespace {

// Holds references to the caller's command and callback, so it must not outlive the
// tool_each_input call that made it.
struct Walker {
  const ToolCommand& command;
  ToolWalk walk;
  const std::function<void(ToolInput&)>& each;
  std::vector<std::pair<dev_t, ino_t>> ancestors;  // the directories being walked, for -L loops
};

// Gives the callback an input with no descriptor. Either error or not_regular says why.
void failed(Walker& walker, std::string path, int error, const char* not_regular) {
  ToolInput input{std::move(path), false, -1, error, not_regular, {}};
  walker.each(input);
}

// Hands over a regular file found in a directory, opened at (dir, name);
// anything else found in its place by then is passed over, as the walk
// passes such entries.
void visit_file(Walker& walker, int dir, const char* name, std::string path) {
  const int flags = kOpenFlags | (walker.walk.follow ? 0 : O_NOFOLLOW);
  const int fd = vellora::file_io::openat_retrying(dir, name, flags);
  if (fd < 0) {
    if (errno == ELOOP) return;  // became a symbolic link: not followed
    failed(walker, std::move(path), errno, nullptr);
    return;
  }
  ToolInput input{std::move(path), false, fd, 0, nullptr, {}};
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
    // The input loses the descriptor so that nothing reads from it, while the local fd is still
    // closed below.
    input.fd = -1;
  } else if (!S_ISREG(input.facts.st_mode)) {
    close(fd);
    return;
  }
  walker.each(input);
  close(fd);
}

std::string joined(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  // "/" and "a" give "/a", "d" and "a" give "d/a"; a slash already there is not doubled.
  return dir + "/" + name;
}

// Takes over fd and closes it on each way out: directly before fdopendir succeeds, through
// closedir after.
void walk_directory(Walker& walker, int fd, const std::string& path) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0) {
    failed(walker, path, errno, nullptr);
    close(fd);
    return;
  }
  // Device and inode name a directory whatever path led to it. Only the chain from the operand
  // down is checked, so a link back to a parent is stopped, while a directory reached by two
  // separate links is walked twice.
  const std::pair<dev_t, ino_t> id{facts.st_dev, facts.st_ino};
  if (std::find(walker.ancestors.begin(), walker.ancestors.end(), id) != walker.ancestors.end()) {
    tool_error(&walker.command, "%s: a directory loop, not walked again",
               tool_shown_path(path).c_str());
    close(fd);
    return;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    failed(walker, path, errno, nullptr);
    close(fd);
    return;
  }
  struct Entry {
    std::string name;
    unsigned char type;
  };
  // All names are read and sorted before any is visited, so the order does not depend on the file
  // system.
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      entries.push_back({entry->d_name, entry->d_type});
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
  }
  // The names read before the failure are still walked.
  if (errno != 0) failed(walker, path, errno, nullptr);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });

  // The early returns all come before this push, which keeps it paired with the pop after the
  // loop.
  walker.ancestors.push_back(id);
  // Belongs to dir and stays valid until closedir, so each level of the walk holds a descriptor
  // open.
  const int dir_fd = dirfd(dir);
  for (const Entry& entry : entries) {
    const char* name = entry.name.c_str();
    unsigned char type = entry.type;
    // Some file systems give no type, and with follow a link counts as what it points to. Without
    // follow a link stays DT_LNK, which neither branch below takes.
    if (type == DT_UNKNOWN || (type == DT_LNK && walker.walk.follow)) {
      struct stat found {};
      if (fstatat(dir_fd, name, &found, walker.walk.follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        failed(walker, joined(path, name), errno, nullptr);
        continue;
      }
      type = S_ISDIR(found.st_mode)   ? DT_DIR
             : S_ISREG(found.st_mode) ? DT_REG
             : S_ISLNK(found.st_mode) ? DT_LNK
                                      : DT_FIFO;  // any other kind: passed over
    }
    if (type == DT_REG) {
      visit_file(walker, dir_fd, name, joined(path, name));
    } else if (type == DT_DIR) {
      // O_DIRECTORY makes the open fail if the entry has stopped being a directory since it was
      // listed.
      const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (walker.walk.follow ? 0 : O_NOFOLLOW);
      const int sub = openat(dir_fd, name, flags);
      if (sub < 0) {
        failed(walker, joined(path, name), errno, nullptr);
      } else {
        walk_directory(walker, sub, joined(path, name));
      }
    }
  }
  walker.ancestors.pop_back();
  closedir(dir);
}

}  // namespace

ToolWalk tool_walk_of(const ToolParsed& parsed) {
  return {parsed.flag(TOOL_RECURSIVE_OPTION.long_name), parsed.flag(TOOL_FOLLOW_OPTION.long_name)};
}

std::string tool_unreadable(const ToolInput& input) {
  // An errno takes precedence. With error 0, not_regular must be set, since a std::string cannot
  // be built from null; a FIFO then reads "a FIFO, not a regular file".
  if (input.error != 0) {
    if (input.error == EISDIR) return std::string(strerror(EISDIR)) + " (-r looks inside)";
    return strerror(input.error);
  }
  return std::string(input.not_regular) + ", not a regular file";
}

void tool_say_unreadable(const ToolCommand& command, const ToolInput& input) {
  const std::string path = input.standard_input ? "standard input" : tool_shown_path(input.path);
  if (input.error == 0 && input.not_regular != nullptr) {
    tool_error(&command, "skipped %s: %s (to read it anyway: vellora %s - < FILE)", path.c_str(),
               tool_unreadable(input).c_str(), command.name);
  } else {
    tool_error(&command, "cannot read %s: %s", path.c_str(), tool_unreadable(input).c_str());
  }
}

int tool_each_input(const ToolCommand& command, std::span<const char* const> operands,
                    ToolWalk walk, const std::function<void(ToolInput&)>& each) {
  static const char* const kStandardInput[] = {"-"};
  static const char* const kHere[] = {"."};
  if (operands.empty()) {
    // With nothing named, a recursive run starts at the current directory; otherwise standard
    // input is read, unless it is a terminal, where the tool would sit waiting for typing.
    if (walk.recursive) {
      operands = kHere;
    } else if (isatty(STDIN_FILENO)) {
      return tool_usage_error(command, "no FILE given, and standard input is a terminal");
    } else {
      operands = kStandardInput;
    }
  }
  Walker walker{command, walk, each, {}};
  for (const char* operand : operands) {
    if (strcmp(operand, "-") == 0) {
      // Standard input is passed on whatever its kind, pipes included, and is not closed here. A
      // file really named "-" can be given as "./-".
      ToolInput input{"-", true, STDIN_FILENO, 0, nullptr, {}};
      if (fstat(STDIN_FILENO, &input.facts) != 0) {
        input.fd = -1;
        input.error = errno;
      }
      each(input);
      continue;
    }
    // A name given is followed when it is a symbolic link, as it was asked
    // for; what it is shows once it is open (which does not wait for a
    // FIFO's writer), and only a regular file is read.
    const int fd = vellora::file_io::open_retrying(operand, kOpenFlags);
    if (fd < 0) {
      failed(walker, operand, errno, nullptr);
      continue;
    }
    ToolInput input{operand, false, fd, 0, nullptr, {}};
    if (fstat(fd, &input.facts) != 0) {
      input.error = errno;
      input.fd = -1;
    } else if (S_ISDIR(input.facts.st_mode)) {
      if (walk.recursive) {
        walk_directory(walker, fd, operand);  // closes fd
        continue;
      }
      // A directory without -r is reported as an error the callback sees, which tool_unreadable
      // turns into the hint about -r.
      input.error = EISDIR;
      input.fd = -1;
    } else if (!S_ISREG(input.facts.st_mode)) {
      input.fd = -1;
      input.not_regular = tool_kind_of(input.facts.st_mode);
    }
    each(input);
    close(fd);
  }
  // Inputs that could not be read do not change this result; the callback has to keep count of
  // them.
  return TOOL_EXIT_OK;
}

size_t tool_read_start(int fd, uint8_t* out, size_t count, int& error) {
  // Cleared first, so that a short read at the end of the input is not taken for an older error.
  errno = 0;
  const size_t got = vellora::file_io::read_full(fd, out, count);
  error = got < count ? errno : 0;  // 0 at the end of the input
  return got;
}

// Call it after the read that gave count, as the second case uses the descriptor's offset. A file
// of 5000 bytes with 2048 read has more, one of 2048 has not.
bool tool_more_follows(const ToolInput& input, size_t count, size_t bound) {
  if (S_ISREG(input.facts.st_mode) && !input.standard_input) {
    return static_cast<unsigned long long>(input.facts.st_size) > count;
  }
  if (S_ISREG(input.facts.st_mode)) {
    // Redirected standard input may have started partway into its file, so the offset is compared
    // with the size, not count.
    const off_t at = lseek(input.fd, 0, SEEK_CUR);
    return at >= 0 && at < input.facts.st_size;
  }
  // A pipe has no size to ask for, so a filled buffer is taken to mean more, even when the input
  // ended exactly there.
  return count == bound;
}
