#include "tools/run/task.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/file_io.h"
#include "tools/run/say.h"
#include "tools/run/stop.h"

namespace vellora::tool {
namespace {

// Opened without waiting for a writer and without becoming a controlling
// terminal; regular files read as ever.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

std::string joined(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

void say_unreadable(const TaskContext& context, const Input& input) {
  const Command& command = context.command;
  const char* after = context.job.after;
  const std::string name = shown_name(input);
  if (input.error == 0 && input.not_regular != nullptr && context.job.regular_only) {
    error(command, "skipped %s: %s (this replaces regular files only)%s", name.c_str(),
          unreadable(input).c_str(), after);
  } else if (input.error == 0 && input.not_regular != nullptr) {
    error(command, "skipped %s: %s (to read it anyway: vellora %s - < FILE)%s", name.c_str(),
          unreadable(input).c_str(), command.name, after);
  } else {
    error(command, "cannot read %s: %s%s", name.c_str(), unreadable(input).c_str(), after);
  }
}

void failed(TaskContext& context, Record* record) {
  context.failed = true;
  if (context.job.stop_on_failure) records_stop(record);
}

// False when the input failed.
bool do_input(TaskContext& context, Input& input, Record* record) {
  if (input.fd >= 0) {
    if (context.job.read(input)) return true;
    failed(context, record);
    return false;
  }
  say_unreadable(context, input);
  failed(context, record);
  if (context.job.unread) context.job.unread(input);
  return false;
}

// A regular file found in a directory, opened at (directory, name);
// anything else found in its place by then is passed over, as the walk
// passes such entries. False when it failed.
bool do_found_file(TaskContext& context, const Task& task, const std::string& name, Record* record) {
  const int flags = kOpenFlags | (context.follow ? 0 : O_NOFOLLOW);
  const int fd = file_io::openat_retrying(dirfd(task.directory.get()), name.c_str(), flags);
  Input input{joined(task.path, name.c_str()), false, -1, 0, nullptr, {}, true};
  if (fd < 0) {
    if (errno == ELOOP) return true;  // became a symbolic link: not followed
    input.error = errno;
    return do_input(context, input, record);
  }
  bool taken = true;
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
    taken = do_input(context, input, record);
  } else if (S_ISREG(input.facts.st_mode)) {
    input.fd = fd;
    taken = do_input(context, input, record);
  }
  close(fd);
  return taken;
}

// The files of one run, one after another, until the output stops.
void do_found_files(TaskContext& context, const Task& task, Record* record) {
  for (const std::string& name : task.names) {
    if (record_dropped(record) || stopping()) return;
    if (!do_found_file(context, task, name, record) && context.job.stop_on_failure) return;
  }
}

}  // namespace

void drop_task(Task& task) {
  if (task.kind == TaskKind::input && task.input.fd >= 0 && !task.input.standard_input) {
    close(task.input.fd);
  }
  task.input.fd = -1;
  task.directory.reset();
}

void run_task(TaskContext& context, Task& task, Record* record) {
  if (!record_dropped(record) && !stopping()) {
    say_into(record);
    switch (task.kind) {
      case TaskKind::input:
        do_input(context, task.input, record);
        break;
      case TaskKind::files:
        do_found_files(context, task, record);
        break;
      case TaskKind::note:
        error(context.command, "%s", task.path.c_str());
        break;
    }
    say_into(nullptr);
  }
  drop_task(task);
  record_close(record);
}

}  // namespace vellora::tool
