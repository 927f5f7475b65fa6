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

#include "base/file_replace.h"
#include "tools/cli/escape.h"
#include "tools/run/run.h"

namespace vellora::tool {

size_t inputs_of(const Task& task) {
  if (const auto* files = std::get_if<FoundFiles>(&task)) return files->names.size();
  return std::holds_alternative<Note>(task) ? 0 : 1;
}

namespace {

using Directory = std::shared_ptr<DIR>;

struct Walker {
  const WalkRules& rules;
  const HandOn& hand_on;
  std::vector<FileId> ancestors;  // the directories being walked, for -L loops
  bool stopped;                        // nothing more is taken
  unsigned long long order;            // of the next input
  FoundFiles pending;                  // files found, not yet handed on
};

void hand_on(Walker& walker, Task task) {
  walker.order += inputs_of(task);
  if (!walker.stopped) walker.stopped = !walker.hand_on(std::move(task));
}

// Hands on the files found so far.
void flush(Walker& walker) {
  if (walker.pending.names.empty()) return;
  FoundFiles files = std::move(walker.pending);
  walker.pending = {};
  hand_on(walker, std::move(files));
}

// Hands the task on after the files found before it, in its place in the
// order.
template <typename Kind>
void dispatch(Walker& walker, Kind task) {
  flush(walker);
  if constexpr (!std::is_same_v<Kind, Note>) task.order = walker.order;
  hand_on(walker, std::move(task));
}

// A regular file found, to be handed on with the files after it in its
// directory.
void found(Walker& walker, const FileId& dir, const std::string& path,
           const std::string& name) {
  if (walker.pending.directory != dir) flush(walker);
  if (walker.pending.names.empty()) {
    walker.pending.directory = dir;
    walker.pending.path = path;
    walker.pending.order = walker.order;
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
  dispatch(walker, Unreadable{std::move(path), false, error, nullptr, false, 0});
}

void note(Walker& walker, std::string words) { dispatch(walker, Note{std::move(words)}); }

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
Directory reopened(Walker& walker, const std::string& path, const FileId& id) {
  const int fd = open_directory(path, id);
  if (fd >= 0) {
    Directory dir(fdopendir(fd), closedir);
    if (dir != nullptr) return dir;
    close(fd);
    failed_at(walker, path, errno);
  } else if (errno != 0) {
    failed_at(walker, path, errno);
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
  const FileId id{facts.st_dev, facts.st_ino};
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

// A name given is followed when it is a symbolic link, as it was asked
// for. What it names is looked at, not opened: a directory is walked with
// -r, a regular file is opened by its task on a job's thread, and anything
// else (or what cannot be looked at) by its task on the walk's thread,
// which says what it is.
void visit_operand(Walker& walker, const char* operand) {
  struct stat named {};
  bool known = stat(operand, &named) == 0;
  if (!known && errno == ENAMETOOLONG) {  // past PATH_MAX: looked at a piece at a time
    const int at = open_path(operand, O_PATH | O_CLOEXEC);
    known = at >= 0 && fstat(at, &named) == 0;
    if (at >= 0) close(at);
  }
  if (known && S_ISREG(named.st_mode)) {
    dispatch(walker, NamedFile{operand, 0});
    return;
  }
  if (!known || !S_ISDIR(named.st_mode)) {
    dispatch(walker, NamedStream{operand, 0});
    return;
  }
  if (!walker.rules.recursive) {
    dispatch(walker, Unreadable{operand, false, EISDIR, nullptr, false, 0});
    return;
  }
  const int fd = open_path(operand, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    failed_at(walker, operand, errno);
    return;
  }
  flush(walker);
  walk_directory(walker, fd, operand);  // closes fd
}

}  // namespace

void walk(std::span<const char* const> operands, const WalkRules& rules, const HandOn& hand_on) {
  Walker walker{rules, hand_on, {}, false, 0, {}};
  if (operands.empty()) dispatch(walker, NamedStream{"-", 0});
  for (const char* operand : operands) {
    if (walker.stopped || stopping()) break;
    if (strcmp(operand, "-") == 0) {
      dispatch(walker, NamedStream{"-", 0});
    } else {
      visit_operand(walker, operand);
    }
  }
}

}  // namespace vellora::tool
