#include "tools/run/task.h"

#include <limits.h>

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "base/file_io.h"
#include "tools/cli/escape.h"
#include "tools/run/progress.h"
#include "tools/run/run.h"
#include "tools/run/say.h"
#include "tools/run/stop.h"

namespace vellora::tool {
namespace {

}  // namespace

void say_unreadable(const Say& say, const Input& input, const Job& job) {
  const char* after = job.after;
  const std::string name = shown_name(input);
  if (input.error == 0 && input.not_regular != nullptr && job.regular_only) {
    error(say, "skipped %s: %s (this replaces regular files only)%s", name.c_str(),
          unreadable(input).c_str(), after);
  } else if (input.error == 0 && input.not_regular != nullptr) {
    error(say, "skipped %s: %s (to read it anyway: vellora %s - < FILE)%s", name.c_str(),
          unreadable(input).c_str(), say.command.name, after);
  } else {
    error(say, "cannot read %s: %s%s", name.c_str(), unreadable(input).c_str(), after);
  }
}

namespace {

void failed(TaskContext& context, const Say& say) {
  context.failed = true;
  if (context.job.stop_on_failure) records_stop(say.record);
}

// False when the input failed.
bool do_input(TaskContext& context, Input& input, const Say& say) {
  if (input.fd >= 0) {
    const bool read = context.job.read(input, say);
    progress_done(S_ISREG(input.facts.st_mode) ? static_cast<uint64_t>(input.facts.st_size) : 0);
    if (read) return true;
    failed(context, say);
    return false;
  }
  progress_done(0);
  if (context.job.unread) {
    context.job.unread(input, say);
  } else {
    say_unreadable(say, input, context.job);
  }
  failed(context, say);
  return false;
}

// Opens an input without waiting: where another process holds a lease on
// the file (a run of convert --in-place putting a new file in its place),
// such an open fails with EWOULDBLOCK for the moment the lease is held, and
// is tried again for a while (the path then names the new file).
int open_input(int dir_fd, const char* name, int flags) {
  constexpr int kLeaseWaitMs = 2000;
  for (int waited = 0;; ++waited) {
    const int fd = file_io::openat_retrying(dir_fd, name, flags);
    if (fd >= 0 || errno != EWOULDBLOCK || waited == kLeaseWaitMs || stopping()) return fd;
    const timespec a_moment{0, 1000 * 1000};
    nanosleep(&a_moment, nullptr);
  }
}

// A regular file found in a directory, opened at (dir_fd, name); anything
// else found in its place by then is passed over, as the walk passes such
// entries. False when it failed.
bool do_found_file(TaskContext& context, int dir_fd, const std::string& path,
                   const std::string& name, unsigned long long order, const Say& say) {
  const int flags = kReadFlags | (context.follow ? 0 : O_NOFOLLOW);
  const int fd = open_input(dir_fd, name.c_str(), flags);
  Input input{path_in(path, name.c_str()), false, -1, 0, nullptr, {}, true, dir_fd, order};
  if (fd < 0) {
    if (errno == ELOOP) return true;  // became a symbolic link: not followed
    input.error = errno;
    return do_input(context, input, say);
  }
  bool done = true;
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
    done = do_input(context, input, say);
  } else if (S_ISREG(input.facts.st_mode)) {
    input.fd = fd;
    done = do_input(context, input, say);
  }
  close(fd);
  return done;
}

// The files of one run, one after another, until the output stops. Their
// directory is opened here, at its path, and must be the one the walk
// listed: where it has been swapped for another, nothing of it is read.
void do_found_files(TaskContext& context, const Task& task, const Say& say) {
  const int dir_fd = open_path(task.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat facts {};
  if (dir_fd < 0 || fstat(dir_fd, &facts) != 0) {
    Input input{task.path, false, -1, errno, nullptr, {}, true, AT_FDCWD, task.order};
    do_input(context, input, say);
    if (dir_fd >= 0) close(dir_fd);
    return;
  }
  if (DirectoryId{facts.st_dev, facts.st_ino} != task.directory) {
    close(dir_fd);
    error(say, "%s: changed while it was walked, not read", shown_path(task.path).c_str());
    failed(context, say);
    return;
  }
  for (size_t i = 0; i < task.names.size(); ++i) {
    if (record_dropped(say.record) || stopping()) break;
    if (!do_found_file(context, dir_fd, task.path, task.names[i], task.order + i, say) &&
        context.job.stop_on_failure) {
      break;
    }
  }
  close(dir_fd);
}

// A regular file named: opened here, as opening its path gives it now. A
// path too long for one open (past PATH_MAX) is opened from its folder,
// which stays open while the file is read, as a found file's does.
void do_named(TaskContext& context, Input& input, const Say& say) {
  if (input.path.size() >= PATH_MAX) {
    const size_t slash = input.path.rfind('/');  // a name alone is never that long
    input.folder_fd = open_path(input.path.substr(0, slash == 0 ? 1 : slash),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (input.folder_fd < 0) {
      input.error = errno;
      input.folder_fd = AT_FDCWD;
      do_input(context, input, say);
      return;
    }
  }
  input.fd = open_input(input.folder_fd, name_in_folder(input), kReadFlags);
  if (input.fd >= 0 && fstat(input.fd, &input.facts) != 0) {
    input.error = errno;
    close(input.fd);
    input.fd = -1;
  } else if (input.fd >= 0 && !S_ISREG(input.facts.st_mode)) {
    // Something else took its place since the walk looked.
    input.not_regular = file_kind(input.facts.st_mode);
    close(input.fd);
    input.fd = -1;
  } else if (input.fd < 0) {
    input.error = errno;
  }
  do_input(context, input, say);
  if (input.fd >= 0) close(input.fd);
  input.fd = -1;
  if (input.folder_fd != AT_FDCWD) close(input.folder_fd);
  input.folder_fd = AT_FDCWD;
}

}  // namespace

void drop_task(Task& task) {
  if (task.kind == TaskKind::input && task.input.fd >= 0 && !task.input.standard_input) {
    close(task.input.fd);
  }
  task.input.fd = -1;
}

void run_task(TaskContext& context, Task& task, Record* record) {
  if (!record_dropped(record) && !stopping()) {
    const Say say{context.command, record};
    switch (task.kind) {
      case TaskKind::named:
        do_named(context, task.input, say);
        break;
      case TaskKind::input:
        do_input(context, task.input, say);
        break;
      case TaskKind::files:
        do_found_files(context, task, say);
        break;
      case TaskKind::note:
        error(say, "%s", task.path.c_str());
        break;
    }
  }
  drop_task(task);
  record_close(record);
}

}  // namespace vellora::tool
