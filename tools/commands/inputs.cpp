#include "tools/commands/inputs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/file_io.h"
#include "tools/cli/escape.h"
#include "tools/cli/say.h"

namespace vellora::tool {
namespace {

// Opened without waiting for a writer (O_NONBLOCK) and without becoming a
// controlling terminal; regular files read as ever.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

struct Walker {
  const Command& command;
  Walk walk;
  const std::function<void(Input&)>& each;
  std::vector<std::pair<dev_t, ino_t>> ancestors;  // the directories being walked, for -L loops
};

void failed(Walker& walker, std::string path, int error, const char* not_regular) {
  Input input{std::move(path), false, -1, error, not_regular, {}};
  walker.each(input);
}

// Hands over a regular file found in a directory, opened at (dir, name);
// anything else found in its place by then is passed over, as the walk
// passes such entries.
void visit_file(Walker& walker, int dir, const char* name, std::string path) {
  const int flags = kOpenFlags | (walker.walk.follow ? 0 : O_NOFOLLOW);
  const int fd = file_io::openat_retrying(dir, name, flags);
  if (fd < 0) {
    if (errno == ELOOP) return;  // became a symbolic link: not followed
    failed(walker, std::move(path), errno, nullptr);
    return;
  }
  Input input{std::move(path), false, fd, 0, nullptr, {}};
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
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
  return dir + "/" + name;
}

struct Entry {
  std::string name;
  unsigned char type;
};

// The directory's entries but . and .., in byte order. Says a read error
// as the directory's failure; the entries read before it are still walked.
std::vector<Entry> sorted_entries(Walker& walker, DIR* dir, const std::string& path) {
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      entries.push_back({entry->d_name, entry->d_type});
    }
    errno = 0;
  }
  if (errno != 0) failed(walker, path, errno, nullptr);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

void walk_directory(Walker& walker, int fd, const std::string& path);

// An entry's kind where the directory does not tell it, or where a symbolic
// link is to be followed: DT_DIR, DT_REG, DT_LNK, or DT_FIFO for any other
// kind (passed over). 0 after a failure was handed over.
unsigned char type_of(Walker& walker, int dir_fd, const Entry& entry, const std::string& path) {
  if (entry.type != DT_UNKNOWN && !(entry.type == DT_LNK && walker.walk.follow)) return entry.type;
  struct stat found {};
  if (fstatat(dir_fd, entry.name.c_str(), &found, walker.walk.follow ? 0 : AT_SYMLINK_NOFOLLOW) !=
      0) {
    failed(walker, joined(path, entry.name.c_str()), errno, nullptr);
    return 0;
  }
  return S_ISDIR(found.st_mode)   ? DT_DIR
         : S_ISREG(found.st_mode) ? DT_REG
         : S_ISLNK(found.st_mode) ? DT_LNK
                                  : DT_FIFO;
}

void visit_entry(Walker& walker, int dir_fd, const Entry& entry, const std::string& path) {
  const char* name = entry.name.c_str();
  const unsigned char type = type_of(walker, dir_fd, entry, path);
  if (type == DT_REG) {
    visit_file(walker, dir_fd, name, joined(path, name));
  } else if (type == DT_DIR) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (walker.walk.follow ? 0 : O_NOFOLLOW);
    const int sub = openat(dir_fd, name, flags);
    if (sub < 0) {
      failed(walker, joined(path, name), errno, nullptr);
    } else {
      walk_directory(walker, sub, joined(path, name));
    }
  }
}

// Walks the directory open at fd, and closes it.
void walk_directory(Walker& walker, int fd, const std::string& path) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0) {
    failed(walker, path, errno, nullptr);
    close(fd);
    return;
  }
  const std::pair<dev_t, ino_t> id{facts.st_dev, facts.st_ino};
  if (std::find(walker.ancestors.begin(), walker.ancestors.end(), id) != walker.ancestors.end()) {
    error(walker.command, "%s: a directory loop, not walked again", shown_path(path).c_str());
    close(fd);
    return;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    failed(walker, path, errno, nullptr);
    close(fd);
    return;
  }
  const std::vector<Entry> entries = sorted_entries(walker, dir, path);
  walker.ancestors.push_back(id);
  for (const Entry& entry : entries) visit_entry(walker, dirfd(dir), entry, path);
  walker.ancestors.pop_back();
  closedir(dir);
}

void visit_standard_input(Walker& walker) {
  Input input{"-", true, STDIN_FILENO, 0, nullptr, {}};
  if (fstat(STDIN_FILENO, &input.facts) != 0) {
    input.fd = -1;
    input.error = errno;
  }
  walker.each(input);
}

// A name given is followed when it is a symbolic link, as it was asked for;
// what it is shows once it is open (which does not wait for a FIFO's
// writer), and only a regular file is read.
void visit_operand(Walker& walker, const char* operand) {
  const int fd = file_io::open_retrying(operand, kOpenFlags);
  if (fd < 0) {
    failed(walker, operand, errno, nullptr);
    return;
  }
  Input input{operand, false, fd, 0, nullptr, {}};
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
    input.fd = -1;
  } else if (S_ISDIR(input.facts.st_mode)) {
    if (walker.walk.recursive) {
      walk_directory(walker, fd, operand);  // closes fd
      return;
    }
    input.error = EISDIR;
    input.fd = -1;
  } else if (!S_ISREG(input.facts.st_mode)) {
    input.fd = -1;
    input.not_regular = file_kind(input.facts.st_mode);
  }
  walker.each(input);
  close(fd);
}

void say_unreadable(const Command& command, const Input& input) {
  const std::string name = shown_name(input);
  if (input.error == 0 && input.not_regular != nullptr) {
    error(command, "skipped %s: %s (to read it anyway: vellora %s - < FILE)", name.c_str(),
          unreadable(input).c_str(), command.name);
  } else {
    error(command, "cannot read %s: %s", name.c_str(), unreadable(input).c_str());
  }
}

}  // namespace

std::string shown_name(const Input& input) {
  return input.standard_input ? std::string("standard input") : shown_path(input.path);
}

Walk walk_of(const Parsed& parsed) { return {parsed.has(kRecursive), parsed.has(kFollow)}; }

const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string unreadable(const Input& input) {
  if (input.error != 0) {
    if (input.error == EISDIR) return std::string(strerror(EISDIR)) + " (-r looks inside)";
    return strerror(input.error);
  }
  return std::string(input.not_regular) + ", not a regular file";
}

void say_cannot_read(const Command& command, const Input& input, const char* why) {
  error(command, "cannot read %s: %s", shown_name(input).c_str(), why);
}

int each_input(const Command& command, std::span<const char* const> operands, Walk walk,
               const Job& job) {
  static const char* const kHere[] = {"."};
  if (operands.empty() && walk.recursive) operands = kHere;
  if (operands.empty() && isatty(STDIN_FILENO)) {
    return usage_error(command, "no FILE given, and standard input is a terminal");
  }
  bool any_failed = false;
  const std::function<void(Input&)> each = [&](Input& input) {
    if (input.fd >= 0) {
      any_failed = !job.read(input) || any_failed;
      return;
    }
    say_unreadable(command, input);
    any_failed = true;
    if (job.unread) job.unread(input);
  };
  Walker walker{command, walk, each, {}};
  if (operands.empty()) visit_standard_input(walker);
  for (const char* operand : operands) {
    if (strcmp(operand, "-") == 0) {
      visit_standard_input(walker);
    } else {
      visit_operand(walker, operand);
    }
  }
  return any_failed ? kExitFailed : kExitOk;
}

size_t read_start(int fd, uint8_t* out, size_t count, int& error) {
  errno = 0;
  const size_t got = file_io::read_full(fd, out, count);
  error = got < count ? errno : 0;  // 0 at the end of the input
  return got;
}

bool more_follows(const Input& input, size_t count, size_t bound) {
  if (S_ISREG(input.facts.st_mode) && !input.standard_input) {
    return static_cast<unsigned long long>(input.facts.st_size) > count;
  }
  if (S_ISREG(input.facts.st_mode)) {
    const off_t at = lseek(input.fd, 0, SEEK_CUR);
    return at >= 0 && at < input.facts.st_size;
  }
  return count == bound;
}

}  // namespace vellora::tool
