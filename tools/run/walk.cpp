#include "tools/run/walk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/file_replace.h"
#include "tools/cli/escape.h"
#include "tools/run/stop.h"

namespace vellora::tool {
namespace {

using Directory = std::shared_ptr<DIR>;

struct Walker {
  const WalkRules& rules;
  const HandOn& hand_on;
  std::vector<DirectoryId> ancestors;  // the directories being walked, for -L loops
  bool stopped;  // nothing more is taken
  Task pending;  // files found, not yet handed on
};

void hand_on(Walker& walker, Task task) {
  if (walker.stopped) {
    drop_task(task);
    return;
  }
  walker.stopped = !walker.hand_on(std::move(task));
}

// Hands on the files found so far.
void flush(Walker& walker) {
  if (walker.pending.names.empty()) return;
  Task task = std::move(walker.pending);
  walker.pending = {TaskKind::files, {}, {}, {}, {}};
  hand_on(walker, std::move(task));
}

// Hands the task on after the files found before it.
void dispatch(Walker& walker, Task task) {
  flush(walker);
  hand_on(walker, std::move(task));
}

// A regular file found, to be handed on with the files after it in its
// directory.
void found(Walker& walker, const DirectoryId& dir, const std::string& path,
           const std::string& name) {
  if (walker.pending.directory != dir) flush(walker);
  if (walker.pending.names.empty()) {
    walker.pending.directory = dir;
    walker.pending.path = path;
  }
  walker.pending.names.push_back(name);
}

// Files a task, for a directory of count entries: no more than 64 files
// in one record waiting in memory, and enough tasks to keep every job busy
// to the end: four a job, or one where files take a moment each (a task's
// hand-over then costs more than the end's wait).
size_t files_a_task(const WalkRules& rules, size_t count) {
  if (rules.jobs <= 1) return 64;
  return std::clamp<size_t>(count / ((rules.quick_files ? 1 : 8) * rules.jobs), 1, 64);
}

void failed_at(Walker& walker, std::string path, int error) {
  dispatch(walker, {TaskKind::input, {std::move(path), false, -1, error, nullptr, {}}, {}, {}, {}});
}

void note(Walker& walker, std::string words) {
  dispatch(walker, {TaskKind::note, {}, {}, std::move(words), {}});
}

struct Entry {
  std::string name;
  unsigned char type;
};

// The directory's entries but . and .. and the hidden files of a
// replacement, in byte order. Says a read error
// as the directory's failure; the entries read before it are still walked.
std::vector<Entry> sorted_entries(Walker& walker, DIR* dir, const std::string& path) {
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    // The hidden files this tool (or the library) writes a new file under,
    // live or left by a killed run, are its own, not the tree's.
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0 &&
        !file_replace::is_hidden_name(entry->d_name)) {
      entries.push_back({entry->d_name, entry->d_type});
    }
    errno = 0;
  }
  if (errno != 0) failed_at(walker, path, errno);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// An entry's kind where the directory does not tell it, or where a symbolic
// link is to be followed: DT_DIR, DT_REG, DT_LNK, or DT_FIFO for any other
// kind (passed over). 0 after a failure was handed over.
unsigned char type_of(Walker& walker, int dir_fd, const Entry& entry, const std::string& path) {
  const bool follow = walker.rules.follow;
  if (entry.type != DT_UNKNOWN && !(entry.type == DT_LNK && follow)) return entry.type;
  struct stat found {};
  if (fstatat(dir_fd, entry.name.c_str(), &found, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    failed_at(walker, path_in(path, entry.name.c_str()), errno);
    return 0;
  }
  return S_ISDIR(found.st_mode)   ? DT_DIR
         : S_ISREG(found.st_mode) ? DT_REG
         : S_ISLNK(found.st_mode) ? DT_LNK
                                  : DT_FIFO;
}

// The folders a version control system keeps its own files in: they hold
// its history, not the tree's text.
bool is_version_control(const std::string& name) {
  return name == ".git" || name == ".hg" || name == ".svn" || name == ".bzr";
}

// The directory at path again, after one of its subdirectories was
// walked: null, after saying so, where it is no longer the one that was.
Directory reopened(Walker& walker, const std::string& path, const DirectoryId& id) {
  const int fd = open_path(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat facts {};
  if (fd >= 0 && fstat(fd, &facts) == 0 && facts.st_dev == id.first && facts.st_ino == id.second) {
    Directory dir(fdopendir(fd), closedir);
    if (dir != nullptr) return dir;
  }
  const int error = fd < 0 ? errno : 0;
  if (fd >= 0) close(fd);
  if (error != 0) {
    failed_at(walker, path, error);
  } else {
    note(walker, shown_path(path) + ": changed while it was walked, not walked further");
  }
  return nullptr;
}

// Walks the directory open at fd (and closes it). Its descriptor is held
// only while the walk needs it (a subdirectory to open, a kind to ask),
// not while its files are handed on or its subdirectories walked: a task
// opens its directory itself, and a deep walk holds no more descriptors
// than its tasks need.
void walk_directory(Walker& walker, int fd, const std::string& path) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0) {
    failed_at(walker, path, errno);
    close(fd);
    return;
  }
  const DirectoryId id{facts.st_dev, facts.st_ino};
  if (std::find(walker.ancestors.begin(), walker.ancestors.end(), id) != walker.ancestors.end()) {
    note(walker, shown_path(path) + ": a directory loop, not walked again");
    close(fd);
    return;
  }
  Directory dir(fdopendir(fd), closedir);
  if (dir == nullptr) {
    failed_at(walker, path, errno);
    close(fd);
    return;
  }
  const std::vector<Entry> entries = sorted_entries(walker, dir.get(), path);
  dir.reset();
  walker.ancestors.push_back(id);
  const size_t batch = files_a_task(walker.rules, entries.size());
  const auto open_again = [&] { return dir != nullptr || (dir = reopened(walker, path, id)); };
  for (const Entry& entry : entries) {
    if (walker.stopped || stopping()) break;
    const char* name = entry.name.c_str();
    unsigned char type = entry.type;
    if (type == DT_UNKNOWN || (type == DT_LNK && walker.rules.follow)) {
      if (!open_again()) break;
      type = type_of(walker, dirfd(dir.get()), entry, path);
    }
    if (type == DT_REG) {
      found(walker, id, path, entry.name);
      if (walker.pending.names.size() >= batch) {
        dir.reset();
        flush(walker);
      }
      continue;
    }
    if (type != DT_DIR || is_version_control(entry.name)) continue;
    // The files found before it go first.
    dir.reset();
    flush(walker);
    if (!open_again()) break;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (walker.rules.follow ? 0 : O_NOFOLLOW);
    const int sub = openat(dirfd(dir.get()), name, flags);
    dir.reset();
    if (sub < 0) {
      failed_at(walker, path_in(path, name), errno);
      continue;
    }
    walk_directory(walker, sub, path_in(path, name));
  }
  dir.reset();
  flush(walker);
  walker.ancestors.pop_back();
}

void visit_standard_input(Walker& walker) {
  Input input{"-", true, STDIN_FILENO, 0, nullptr, {}};
  if (fstat(STDIN_FILENO, &input.facts) != 0) {
    input.fd = -1;
    input.error = errno;
  }
  dispatch(walker, {TaskKind::input, std::move(input), {}, {}, {}});
}

// A FIFO or character device named is read as a stream, as cat reads it:
// blocking reads, and a FIFO opened again without O_NONBLOCK, which waits
// for its writer (as opening it for reading does; a pipe has one).
void open_as_stream(Input& input) {
  if (S_ISCHR(input.facts.st_mode)) {
    const int flags = fcntl(input.fd, F_GETFL);
    if (flags >= 0 && fcntl(input.fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return;
    input.error = errno;
  } else {
    const int fd = file_io::open_retrying(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat facts {};
    if (fd >= 0 && fstat(fd, &facts) == 0 && S_ISFIFO(facts.st_mode)) {
      close(input.fd);
      input.fd = fd;
      input.facts = facts;
      return;
    }
    input.error = fd < 0 ? errno : EAGAIN;  // something else took its place meanwhile
    if (fd >= 0) close(fd);
  }
  close(input.fd);
  input.fd = -1;
}

// A name given is followed when it is a symbolic link, as it was asked for;
// what it is shows once it is open (which does not wait for a FIFO's
// writer): a directory is walked with -r, a FIFO or character device is
// read as a stream unless the job takes regular files only.
void visit_operand(Walker& walker, const char* operand) {
  // A regular file is opened by its task, as what its path names then.
  struct stat named {};
  bool known = stat(operand, &named) == 0;
  if (!known && errno == ENAMETOOLONG) {  // past PATH_MAX: looked at a piece at a time
    const int at = open_path(operand, O_PATH | O_CLOEXEC);
    known = at >= 0 && fstat(at, &named) == 0;
    if (at >= 0) close(at);
  }
  if (known && S_ISREG(named.st_mode)) {
    dispatch(walker, {TaskKind::named, {operand, false, -1, 0, nullptr, named}, {}, {}, {}});
    return;
  }
  // A FIFO is opened without waiting, and held open while its reads wait
  // for its writer (read_up_to): what a writer that comes, writes all and
  // goes wrote stays in it for this reader, the files before it are done
  // meanwhile, and a run asked to stop stops.
  const bool fifo = !walker.rules.regular_only && known && S_ISFIFO(named.st_mode);
  const int fd = open_path(operand, kReadFlags);
  if (fd < 0) {
    failed_at(walker, operand, errno);
    return;
  }
  Input input{operand, false, fd, 0, nullptr, {}};
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
  } else if (S_ISDIR(input.facts.st_mode)) {
    if (walker.rules.recursive) {
      walk_directory(walker, fd, operand);  // closes fd
      return;
    }
    input.error = EISDIR;
  } else if (S_ISREG(input.facts.st_mode)) {
    dispatch(walker, {TaskKind::input, std::move(input), {}, {}, {}});
    return;
  } else if ((S_ISFIFO(input.facts.st_mode) || S_ISCHR(input.facts.st_mode)) &&
             !walker.rules.regular_only) {
    if (!fifo || !S_ISFIFO(input.facts.st_mode)) open_as_stream(input);
    dispatch(walker, {TaskKind::input, std::move(input), {}, {}, {}});
    return;
  } else {
    input.not_regular = file_kind(input.facts.st_mode);
  }
  close(fd);
  input.fd = -1;
  dispatch(walker, {TaskKind::input, std::move(input), {}, {}, {}});
}

}  // namespace

void walk(std::span<const char* const> operands, const WalkRules& rules, const HandOn& hand_on) {
  Walker walker{rules, hand_on, {}, false, {TaskKind::files, {}, {}, {}, {}}};
  if (operands.empty()) visit_standard_input(walker);
  for (const char* operand : operands) {
    if (walker.stopped || stopping()) break;
    if (strcmp(operand, "-") == 0) {
      visit_standard_input(walker);
    } else {
      visit_operand(walker, operand);
    }
  }
}

}  // namespace vellora::tool
