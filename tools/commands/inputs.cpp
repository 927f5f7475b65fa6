#include "tools/commands/inputs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "tools/cli/escape.h"
#include "tools/cli/numbers.h"
#include "tools/cli/records.h"
#include "tools/cli/say.h"

namespace vellora::tool {
namespace {

// Opened without waiting for a writer (O_NONBLOCK) and without becoming a
// controlling terminal; regular files read as ever.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// What the records of files waiting behind the one at the head may hold.
constexpr size_t kRecordMemory = 64u << 20;

// What inputs held whole (crc16) may hold at once.
constexpr size_t kWholeMemory = 256u << 20;

// Descriptors a file in flight may hold (in place: the input, the new
// file, its directory and the clean-up's listing), and those the rest of
// the tool keeps for itself (standard streams, the walk's directories).
constexpr rlim_t kDescriptorsAFile = 4;
constexpr rlim_t kDescriptorsKept = 16;

using Directory = std::shared_ptr<DIR>;

// One piece of the work, made by the walk in the order of the inputs.
// Files found side by side in a directory go to a job a run at a time,
// in one record: handing each over on its own (a lock, a wake and a
// record a file) costs more than detecting it does.
struct Task {
  enum class Kind { input, entries, note } kind;
  Input input;                     // input: open, or why it is not
  Directory directory;             // entries: opened at their names in it, by the job's thread
  std::string path;                // entries: the directory's path; note: the walk's own words
  std::vector<std::string> names;  // entries: in order
};

// The jobs of one run, and the threads they run on (none with -j 1).
struct Pool {
  const Command& command;
  const Job& job;
  bool follow;  // -L: a symbolic link in a directory is followed
  std::atomic<bool> any_failed{false};
  std::mutex mutex{};
  std::condition_variable ready{};
  std::deque<std::pair<Task, Record*>> tasks{};
  bool closing = false;
  std::vector<std::thread> threads{};
};

struct Walker {
  Pool& pool;
  Walk walk;
  std::vector<std::pair<dev_t, ino_t>> ancestors;  // the directories being walked, for -L loops
  bool stopped;  // the output stopped: nothing more is taken
  Task pending;  // files found, not yet handed on
};

std::string joined(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

void say_unreadable(const Pool& pool, const Input& input) {
  const Command& command = pool.command;
  const std::string name = shown_name(input);
  if (input.error == 0 && input.not_regular != nullptr && pool.job.regular_only) {
    error(command, "skipped %s: %s (this replaces regular files only)%s", name.c_str(),
          unreadable(input).c_str(), pool.job.after);
  } else if (input.error == 0 && input.not_regular != nullptr) {
    error(command, "skipped %s: %s (to read it anyway: vellora %s - < FILE)%s", name.c_str(),
          unreadable(input).c_str(), command.name, pool.job.after);
  } else {
    error(command, "cannot read %s: %s%s", name.c_str(), unreadable(input).c_str(),
          pool.job.after);
  }
}

void failed(Pool& pool, Record* record) {
  pool.any_failed = true;
  if (pool.job.stop_on_failure) records_stop(record);
}

// False when the input failed.
bool take(Pool& pool, Input& input, Record* record) {
  if (input.fd >= 0) {
    if (pool.job.read(input)) return true;
    failed(pool, record);
    return false;
  }
  say_unreadable(pool, input);
  failed(pool, record);
  if (pool.job.unread) pool.job.unread(input);
  return false;
}

// A regular file found in a directory, opened at (directory, name);
// anything else found in its place by then is passed over, as the walk
// passes such entries. False when it failed.
bool take_entry(Pool& pool, const Task& task, const std::string& name, Record* record) {
  const int flags = kOpenFlags | (pool.follow ? 0 : O_NOFOLLOW);
  const int fd = file_io::openat_retrying(dirfd(task.directory.get()), name.c_str(), flags);
  Input input{joined(task.path, name.c_str()), false, -1, 0, nullptr, {}};
  if (fd < 0) {
    if (errno == ELOOP) return true;  // became a symbolic link: not followed
    input.error = errno;
    return take(pool, input, record);
  }
  bool taken = true;
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
    taken = take(pool, input, record);
  } else if (S_ISREG(input.facts.st_mode)) {
    input.fd = fd;
    taken = take(pool, input, record);
  }
  close(fd);
  return taken;
}

// The files of one run, one after another, until the output stops.
void take_entries(Pool& pool, const Task& task, Record* record) {
  for (const std::string& name : task.names) {
    if (record_dropped(record)) return;
    if (!take_entry(pool, task, name, record) && pool.job.stop_on_failure) return;
  }
}

// A named input's descriptor, once its task is done or dropped (standard
// input stays open).
void close_input(Task& task) {
  if (task.kind == Task::Kind::input && task.input.fd >= 0 && !task.input.standard_input) {
    close(task.input.fd);
  }
}

void run(Pool& pool, Task& task, Record* record) {
  if (!record_dropped(record)) {
    say_into(record);
    switch (task.kind) {
      case Task::Kind::input:
        take(pool, task.input, record);
        break;
      case Task::Kind::entries:
        take_entries(pool, task, record);
        break;
      case Task::Kind::note:
        error(pool.command, "%s", task.path.c_str());
        break;
    }
    say_into(nullptr);
  }
  close_input(task);
  task.directory.reset();
  record_close(record);
}

void work(Pool& pool) {
  for (;;) {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.ready.wait(lock, [&] { return pool.closing || !pool.tasks.empty(); });
    if (pool.tasks.empty()) return;
    auto [task, record] = std::move(pool.tasks.front());
    pool.tasks.pop_front();
    lock.unlock();
    run(pool, task, record);
  }
}

// Hands the task on in its place in the order: run at once with -j 1, or
// queued for the threads.
void hand_on(Walker& walker, Task task) {
  Record* record = walker.stopped ? nullptr : record_open();
  if (record == nullptr) {
    walker.stopped = true;
    close_input(task);
    return;
  }
  Pool& pool = walker.pool;
  if (pool.threads.empty()) {
    run(pool, task, record);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(pool.mutex);
    pool.tasks.emplace_back(std::move(task), record);
  }
  pool.ready.notify_one();
}

// Hands on the files found so far.
void flush(Walker& walker) {
  if (walker.pending.names.empty()) return;
  Task task = std::move(walker.pending);
  walker.pending = {Task::Kind::entries, {}, {}, {}, {}};
  hand_on(walker, std::move(task));
}

// Hands the task on after the files found before it.
void dispatch(Walker& walker, Task task) {
  flush(walker);
  hand_on(walker, std::move(task));
}

// A regular file found: handed on with the files after it in its
// directory, up to batch of them.
void found(Walker& walker, const Directory& dir, const std::string& path, const std::string& name,
           size_t batch) {
  if (walker.pending.directory != dir) flush(walker);
  if (walker.pending.names.empty()) {
    walker.pending.directory = dir;
    walker.pending.path = path;
  }
  walker.pending.names.push_back(name);
  if (walker.pending.names.size() >= batch) flush(walker);
}

// Files a run, for a directory of count entries: enough runs to keep every
// thread busy to the end (eight a thread), and no more than 64 files in one
// record waiting in memory.
size_t batch_for(const Walker& walker, size_t count) {
  const size_t threads = walker.pool.threads.size();
  if (threads == 0) return 1;
  return std::clamp<size_t>(count / (8 * threads), 1, 64);
}

void failed_at(Walker& walker, std::string path, int error) {
  dispatch(walker, {Task::Kind::input, {std::move(path), false, -1, error, nullptr, {}}, {}, {}, {}});
}

void note(Walker& walker, std::string words) {
  dispatch(walker, {Task::Kind::note, {}, {}, std::move(words), {}});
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
  if (errno != 0) failed_at(walker, path, errno);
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
    failed_at(walker, joined(path, entry.name.c_str()), errno);
    return 0;
  }
  return S_ISDIR(found.st_mode)   ? DT_DIR
         : S_ISREG(found.st_mode) ? DT_REG
         : S_ISLNK(found.st_mode) ? DT_LNK
                                  : DT_FIFO;
}

void visit_entry(Walker& walker, const Directory& dir, const Entry& entry,
                 const std::string& path, size_t batch) {
  const int dir_fd = dirfd(dir.get());
  const char* name = entry.name.c_str();
  const unsigned char type = type_of(walker, dir_fd, entry, path);
  if (type == DT_REG) {
    found(walker, dir, path, entry.name, batch);
  } else if (type == DT_DIR) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (walker.walk.follow ? 0 : O_NOFOLLOW);
    const int sub = openat(dir_fd, name, flags);
    if (sub < 0) {
      failed_at(walker, joined(path, name), errno);
    } else {
      walk_directory(walker, sub, joined(path, name));
    }
  }
}

// Walks the directory open at fd, and closes it once the last of its
// files is done.
void walk_directory(Walker& walker, int fd, const std::string& path) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0) {
    failed_at(walker, path, errno);
    close(fd);
    return;
  }
  const std::pair<dev_t, ino_t> id{facts.st_dev, facts.st_ino};
  if (std::find(walker.ancestors.begin(), walker.ancestors.end(), id) != walker.ancestors.end()) {
    note(walker, shown_path(path) + ": a directory loop, not walked again");
    close(fd);
    return;
  }
  const Directory dir(fdopendir(fd), closedir);
  if (dir == nullptr) {
    failed_at(walker, path, errno);
    close(fd);
    return;
  }
  const std::vector<Entry> entries = sorted_entries(walker, dir.get(), path);
  walker.ancestors.push_back(id);
  const size_t batch = batch_for(walker, entries.size());
  for (const Entry& entry : entries) {
    if (walker.stopped) break;
    visit_entry(walker, dir, entry, path, batch);
  }
  flush(walker);
  walker.ancestors.pop_back();
}

void visit_standard_input(Walker& walker) {
  Input input{"-", true, STDIN_FILENO, 0, nullptr, {}};
  if (fstat(STDIN_FILENO, &input.facts) != 0) {
    input.fd = -1;
    input.error = errno;
  }
  dispatch(walker, {Task::Kind::input, std::move(input), {}, {}, {}});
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
  // A FIFO is opened waiting for its writer from the start: opened without
  // waiting first, a writer could come, write all and go before the open
  // that waits, which would then wait for ever.
  struct stat named {};
  const bool fifo = !walker.pool.job.regular_only && stat(operand, &named) == 0 &&
                    S_ISFIFO(named.st_mode);
  const int fd = file_io::open_retrying(operand, fifo ? kOpenFlags & ~O_NONBLOCK : kOpenFlags);
  if (fd < 0) {
    failed_at(walker, operand, errno);
    return;
  }
  Input input{operand, false, fd, 0, nullptr, {}};
  if (fstat(fd, &input.facts) != 0) {
    input.error = errno;
  } else if (S_ISDIR(input.facts.st_mode)) {
    if (walker.walk.recursive) {
      walk_directory(walker, fd, operand);  // closes fd
      return;
    }
    input.error = EISDIR;
  } else if (S_ISREG(input.facts.st_mode)) {
    dispatch(walker, {Task::Kind::input, std::move(input), {}, {}, {}});
    return;
  } else if ((S_ISFIFO(input.facts.st_mode) || S_ISCHR(input.facts.st_mode)) &&
             !walker.pool.job.regular_only) {
    if (!fifo || !S_ISFIFO(input.facts.st_mode)) open_as_stream(input);
    dispatch(walker, {Task::Kind::input, std::move(input), {}, {}, {}});
    return;
  } else {
    input.not_regular = file_kind(input.facts.st_mode);
  }
  close(fd);
  input.fd = -1;
  dispatch(walker, {Task::Kind::input, std::move(input), {}, {}, {}});
}

int processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// Files in flight at most: a few for each thread, within the descriptors
// the process may open.
size_t window_for(int jobs) {
  size_t window = 4 * static_cast<size_t>(jobs);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const rlim_t room =
        limit.rlim_cur > kDescriptorsKept ? (limit.rlim_cur - kDescriptorsKept) / kDescriptorsAFile
                                          : 0;
    window = static_cast<size_t>(std::min<rlim_t>(window, std::max<rlim_t>(room, 1)));
  }
  return window;
}

std::mutex g_whole_mutex;
std::condition_variable g_whole_freed;
size_t g_whole_held = 0;

}  // namespace

std::string shown_name(const Input& input) {
  return input.standard_input ? std::string("standard input") : shown_path(input.path);
}

int walk_of(const Command& command, const Parsed& parsed, Walk& walk) {
  walk = {parsed.has(kRecursive), parsed.has(kFollow), processors()};
  if (parsed.has(kJobs) && !parse_count(command, kJobs, parsed.value(kJobs), 1, 1024, walk.jobs)) {
    return kExitUsage;
  }
  return kExitOk;
}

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
  const size_t window = window_for(walk.jobs);
  const auto threads = std::min<size_t>(static_cast<size_t>(walk.jobs), window);
  records_start(window, kRecordMemory, job.text_fd);
  Pool pool{command, job, walk.follow};
  if (threads > 1) {
    for (size_t i = 0; i < threads; ++i) pool.threads.emplace_back(work, std::ref(pool));
  }
  Walker walker{pool, walk, {}, false, {Task::Kind::entries, {}, {}, {}, {}}};
  if (operands.empty()) visit_standard_input(walker);
  for (const char* operand : operands) {
    if (walker.stopped) break;
    if (strcmp(operand, "-") == 0) {
      visit_standard_input(walker);
    } else {
      visit_operand(walker, operand);
    }
  }
  {
    const std::lock_guard<std::mutex> lock(pool.mutex);
    pool.closing = true;
  }
  pool.ready.notify_all();
  for (std::thread& thread : pool.threads) thread.join();
  return pool.any_failed ? kExitFailed : kExitOk;
}

void hold_memory(size_t size) {
  std::unique_lock<std::mutex> lock(g_whole_mutex);
  g_whole_freed.wait(lock, [&] { return g_whole_held == 0 || g_whole_held + size <= kWholeMemory; });
  g_whole_held += size;
}

void release_memory(size_t size) {
  {
    const std::lock_guard<std::mutex> lock(g_whole_mutex);
    g_whole_held -= size;
  }
  g_whole_freed.notify_all();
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
