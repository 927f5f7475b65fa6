#include "base/file_replace.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "base/file_io.h"

namespace vellora::file_replace {
namespace {

using file_io::open_retrying;
using file_io::openat_retrying;
using file_io::read_full;
using file_io::sync_retrying;

constexpr int kMaxLinks = 40;     // symlinks followed, as the kernel follows at most
constexpr int kNameAttempts = 8;  // hidden names tried; random ones practically never meet

void close_keeping_errno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

// ---- Finding the file to replace --------------------------------------

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}


// Opens the directory that holds path (relative to `at`) and copies path's
// last component to name. False, with the errno that opening path itself
// would give: a name too long, "dir/" (a directory), a missing or
// unreachable directory.
bool open_parent(int at, const char* path, int& dir_fd, char (&name)[NAME_MAX + 1]) {
  const size_t length = strnlen(path, PATH_MAX);
  if (length == 0 || length == PATH_MAX) {
    errno = length == 0 ? ENOENT : ENAMETOOLONG;
    return false;
  }
  const char* slash = strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  const size_t base_length = length - static_cast<size_t>(base - path);
  if (base_length == 0 || base_length > NAME_MAX) {
    errno = base_length == 0 ? EISDIR : ENAMETOOLONG;
    return false;
  }
  char directory[PATH_MAX] = ".";
  if (slash == path) {
    directory[0] = '/';
  } else if (slash != nullptr) {
    memcpy(directory, path, static_cast<size_t>(slash - path));
    directory[slash - path] = '\0';
  }
  dir_fd = openat_retrying(at, directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  memcpy(name, base, base_length + 1);
  return true;
}

// Follows symlinks from dir_fd/name to the file that is to be replaced, and
// leaves dir_fd and name naming it, with facts its lstat (st_mode 0 when it
// does not exist yet: a dangling link is followed to where it points, as
// opening it for writing would create the file there).
bool follow_links(int& dir_fd, char (&name)[NAME_MAX + 1], struct stat& facts) {
  for (int links = 0;; ++links) {
    if (fstatat(dir_fd, name, &facts, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return false;
      facts.st_mode = 0;
      return true;
    }
    if (!S_ISLNK(facts.st_mode)) return true;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t n = readlinkat(dir_fd, name, link, sizeof link);
    if (n < 0) return false;
    if (static_cast<size_t>(n) == sizeof link) {
      errno = ENAMETOOLONG;
      return false;
    }
    link[n] = '\0';
    int next_fd = -1;
    // A relative link is read from the directory the link is in.
    if (!open_parent(link[0] == '/' ? AT_FDCWD : dir_fd, link, next_fd, name)) return false;
    close(dir_fd);
    dir_fd = next_fd;
  }
}

// How faccessat asks as the process's effective user and group, as an
// open would: AT_EACCESS only where they are not its real ones (a
// set-user-ID program), as Android's C library refuses the flag and an
// app's ids are its real ones.
int access_flags() {
  return getuid() != geteuid() || getgid() != getegid() ? AT_EACCESS : 0;
}

// The old file open for reading its extended attributes: the caller's own
// descriptor where it is the file, else one opened for reading (for
// writing only where it may not be read, as a write-only file is).
int open_old(int dir_fd, const char* name, const struct stat& facts, int given, bool& own) {
  struct stat at_given {};
  own = false;
  if (given >= 0 && fstat(given, &at_given) == 0 && same_file(at_given, facts)) return given;
  own = true;
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = openat_retrying(dir_fd, name, O_RDONLY | kFlags);
  if (fd >= 0 || errno != EACCES) return fd;
  return openat_retrying(dir_fd, name, O_WRONLY | kFlags);
}

// A save may replace what opening it for writing would let it write: an
// existing regular file the process may write (asked of the system, not by
// opening it for writing, which on some file systems changes the file: an
// overlay copies it up), never a device, FIFO or socket, whose open alone
// may block or act; and not in a folder, nor over a file, whose flags let
// no rename happen there. facts becomes the file's own, for its mode and
// owner, and old_fd stays open on it, for its extended attributes (-1
// where there is no file yet).
bool may_replace(int dir_fd, const char* name, struct stat& facts, int given, int& old_fd,
                 bool& own_old) {
  old_fd = -1;
  own_old = false;
  if (append_only_or_immutable(dir_fd)) {
    errno = EPERM;
    return false;
  }
  if (facts.st_mode == 0) return true;  // nothing there: creating it is the test
  if (!S_ISREG(facts.st_mode)) {
    errno = S_ISDIR(facts.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if (faccessat(dir_fd, name, W_OK, access_flags()) != 0) return false;
  const int fd = open_old(dir_fd, name, facts, given, own_old);
  if (fd < 0) return false;
  struct stat now {};
  bool ok = fstat(fd, &now) == 0;
  if (ok && !S_ISREG(now.st_mode)) {
    errno = EINVAL;  // swapped for something else meanwhile
    ok = false;
  }
  if (ok && append_only_or_immutable(fd)) {
    errno = EPERM;
    ok = false;
  }
  if (!ok) {
    if (own_old) close_keeping_errno(fd);
    return false;
  }
  facts = now;
  old_fd = fd;
  return true;
}

// ---- Extended attributes -----------------------------------------------

// Bounds of what is copied, on the stack: the list of a file's attribute
// names, and one attribute's value. ext4 and f2fs keep all of a file's
// attributes in one block of about 4 KiB; where a list or a value is longer,
// what does not fit is left out (the access ACL is then still copied).
constexpr size_t kNamesBound = 4096;
constexpr size_t kValueBound = 4096;
constexpr char kAccessAcl[] = "system.posix_acl_access";

// The attribute's value onto the new file, where the process may set it:
// a refusal (trusted.* without the privilege, a file system without such
// attributes, a value past the bound) leaves it out.
void copy_attribute(int from, int to, const char* name) {
  alignas(8) char value[kValueBound];
  const ssize_t size = fgetxattr(from, name, value, sizeof value);
  if (size >= 0) fsetxattr(to, name, value, static_cast<size_t>(size), 0);
}

// Gives the new file the old one's extended attributes: user.*, trusted.*
// (listed only to a process that may set them), the ACL and the rest of
// system.*. security.* (the SELinux label, file capabilities) stays as the
// system gives the new file: it is the policy's to set, not the process's.
// An ACL the new file took from its folder's default ACL, where the old
// file had none, goes: it could let in someone the old file kept out.
// Never fails the replacement.
void copy_attributes(int from, int to) {
  const int saved = errno;
  if (fgetxattr(from, kAccessAcl, nullptr, 0) < 0 && errno == ENODATA) {
    fremovexattr(to, kAccessAcl);
  }
  char names[kNamesBound];
  const ssize_t length = flistxattr(from, names, sizeof names);
  if (length < 0 && errno == ERANGE) copy_attribute(from, to, kAccessAcl);
  for (ssize_t at = 0; at < length;) {
    const char* name = names + at;
    if (strncmp(name, "security.", 9) != 0) copy_attribute(from, to, name);
    at += static_cast<ssize_t>(strnlen(name, static_cast<size_t>(length - at))) + 1;
  }
  errno = saved;
}

// ---- Hidden names ------------------------------------------------------

constexpr char kHiddenPrefix[] = ".vellora-";
constexpr char kHiddenSuffix[] = ".tmp";
static_assert(sizeof kHiddenPrefix - 1 + 16 + sizeof kHiddenSuffix - 1 == kHiddenNameLength);

uint64_t mix(uint64_t x) {  // a bijective finaliser: spreads every input bit
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

constinit std::atomic<uint64_t> g_fallback_count{0};

// Random bits for a name nobody can predict and so plant in the way:
// getrandom, else the random device (kernels before 3.17), else bits that
// are at least unique to this call.
uint64_t random_bits() {
  uint64_t bits = 0;
  constexpr unsigned kNonblocking = 1;  // GRND_NONBLOCK: never wait for the pool at boot
  if (syscall(SYS_getrandom, &bits, sizeof bits, kNonblocking) == sizeof bits) return bits;
  const int fd = open_retrying("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const bool read = read_full(fd, reinterpret_cast<uint8_t*>(&bits), sizeof bits) == sizeof bits;
    close(fd);
    if (read) return bits;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return mix(static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec)) ^
         mix(static_cast<uint64_t>(getpid()) << 32 | g_fallback_count.fetch_add(1));
}

void new_hidden_name(char (&hidden)[kHiddenNameLength + 1]) {
  const uint64_t bits = random_bits();
  char* out = hidden;
  memcpy(out, kHiddenPrefix, sizeof kHiddenPrefix - 1);
  out += sizeof kHiddenPrefix - 1;
  for (int shift = 60; shift >= 0; shift -= 4) *out++ = "0123456789abcdef"[(bits >> shift) & 0xFu];
  memcpy(out, kHiddenSuffix, sizeof kHiddenSuffix);  // with its NUL
}

bool lower_hex(const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  }
  return true;
}

// Removes the hidden file `name` if no live replacement holds it: only a
// name whose lock this takes, and that still leads to the file locked, is
// removed. Where the file system has no locks, nothing is.
void remove_if_abandoned(int dir_fd, const char* name) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = openat_retrying(dir_fd, name, O_RDONLY | kFlags);
  if (fd < 0 && errno == EACCES) fd = openat_retrying(dir_fd, name, O_WRONLY | kFlags);
  if (fd < 0) return;
  struct stat held {}, named {};
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named)) {
    unlinkat(dir_fd, name, 0);
  }
  close(fd);
}

// Reads the directory with getdents64 into a buffer on the stack (opendir
// would allocate) and removes every abandoned hidden file but `keep`.
void remove_abandoned(int dir_fd, const char* keep) {
  // linux_dirent64: d_ino (8 bytes), d_off (8), d_reclen (2), d_type (1), d_name.
  constexpr size_t kReclen = 16, kType = 18, kName = 19;
  alignas(8) uint8_t entries[2048];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir_fd, entries, sizeof entries);
    if (n <= 0) return;
    for (size_t at = 0; at + kName < static_cast<size_t>(n);) {
      uint16_t record = 0;
      memcpy(&record, entries + at + kReclen, sizeof record);
      if (record == 0) return;
      const uint8_t type = entries[at + kType];
      const char* name = reinterpret_cast<const char*>(entries + at + kName);
      if ((type == DT_REG || type == DT_UNKNOWN) && is_hidden_name(name) && strcmp(name, keep) != 0) {
        remove_if_abandoned(dir_fd, name);
      }
      at += record;
    }
  }
}

// Directories this process has cleaned, so that it reads each at most once
// and a save costs the same however many files share its directory: keys
// of device, inode and process id (a forked child is a later process, and
// cleans again), in a small table that threads share without a lock. Past
// kCleanedSlots directories the oldest are forgotten, and cleaned again on
// their next save. A key is a hash: should two ever meet, a directory goes
// uncleaned by this process, never a live file removed.
constexpr unsigned kCleanedSlots = 64;
static_assert(std::atomic<uint64_t>::is_always_lock_free);
constinit std::atomic<uint64_t> g_cleaned[kCleanedSlots] = {};
constinit std::atomic<unsigned> g_next_slot{0};

uint64_t directory_key(const struct stat& dir) {
  const uint64_t key = mix(mix(mix(static_cast<uint64_t>(dir.st_dev)) ^ dir.st_ino) ^
                           static_cast<uint64_t>(getpid()));
  return key != 0 ? key : 1;  // 0 marks an empty slot
}

// Removes what killed replacements left in the directory, the first time
// this process places a file there.
void clean_once(int dir_fd, const char* keep) {
  struct stat dir {};
  if (fstat(dir_fd, &dir) != 0) return;
  const uint64_t key = directory_key(dir);
  for (const std::atomic<uint64_t>& slot : g_cleaned) {
    if (slot.load(std::memory_order_acquire) == key) return;
  }
  remove_abandoned(dir_fd, keep);
  g_cleaned[g_next_slot.fetch_add(1, std::memory_order_relaxed) % kCleanedSlots].store(
      key, std::memory_order_release);
}

// ---- Making and placing the new file ---------------------------------

// Locks a hidden file just created and makes sure its name is still its
// own: a clean-up removes only a name whose lock it holds, so once the lock
// is ours and the name still leads to our file, nobody removes it. True also
// where the file system has no locks (no clean-up can take it there either).
bool lock_as_own(const NewFile& file) {
  if (flock(file.fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  struct stat held {}, named {};
  return fstat(file.fd, &held) == 0 &&
         fstatat(file.dir_fd, file.hidden, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(held, named);
}

bool create_named(NewFile& file, mode_t mode) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    new_hidden_name(file.hidden);
    file.fd = openat_retrying(file.dir_fd, file.hidden,
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (file.fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (lock_as_own(file)) {
      file.named = true;
      return true;
    }
    close(file.fd);  // a clean-up took it before our lock did, and removes it
  }
  errno = EEXIST;
  return false;
}

// Naming an unnamed file takes a hard link through /proc, which Android's
// SELinux policy denies apps: there every new file has a hidden name.
#if defined(O_TMPFILE) && !defined(__ANDROID__)
#define VELLORA_UNNAMED_FILES 1
#endif

#if defined(VELLORA_UNNAMED_FILES)
// The folder through which an unnamed file is named: the calling thread's
// own descriptors, /proc/thread-self/fd (a thread may have a table of its
// own, where /proc/self/fd would show another's), or on kernels before 3.17
// /proc/self/fd. Asked once a process: 0 not yet, 1 thread-self, 2 self,
// 3 neither.
constinit std::atomic<int> g_proc_fd{0};

const char* proc_fd_folder() {
  int known = g_proc_fd.load(std::memory_order_relaxed);
  if (known == 0) {
    known = access("/proc/thread-self/fd", X_OK) == 0 ? 1 : access("/proc/self/fd", X_OK) == 0 ? 2 : 3;
    g_proc_fd.store(known, std::memory_order_relaxed);
  }
  return known == 1 ? "/proc/thread-self/fd" : known == 2 ? "/proc/self/fd" : nullptr;
}
#endif

// A new file for an existing target is its owner's alone until it is
// whole (finish() gives it the target's mode); one for a new target is
// made as opening the path would make it.
bool create(NewFile& file, Method method, bool target_exists) {
  const mode_t mode = target_exists ? 0600 : 0666;
#if defined(VELLORA_UNNAMED_FILES)
  if (method == Method::unnamed_first && proc_fd_folder() != nullptr) {
    file.fd = openat_retrying(file.dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (file.fd >= 0) {
      // Locked now, for the moment it carries a hidden name (see place()).
      flock(file.fd, LOCK_EX | LOCK_NB);
      return true;
    }
    // No such files here (EISDIR: a kernel that does not know the flag).
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
#else
  (void)method;
#endif
  return create_named(file, mode);
}

// Whether the new file can have the target's owner and group, and its
// special bits, tried on the new file while it is still empty and its
// owner's alone, and undone: the bits are cleared by every write of a
// process that may not keep them, so they are given for good only once the
// text is written (take_over()).
void try_owner_and_bits(NewFile& file, const struct stat& target) {
  struct stat own {};
  if (fstat(file.fd, &own) != 0) return;
  const bool same_owner = own.st_uid == target.st_uid && own.st_gid == target.st_gid;
  file.owner_kept = same_owner || fchown(file.fd, target.st_uid, target.st_gid) == 0;
  if ((target.st_mode & 07000) != 0) {
    // The system may clear a bit without a word (set-group-ID, for a group
    // the process is not in): what the file then has tells.
    file.special_bits_kept = give_mode(file.fd, 0600 | (target.st_mode & 07000));
    fchmod(file.fd, 0600);
  }
  if (!same_owner && file.owner_kept) fchown(file.fd, own.st_uid, own.st_gid);
}

// The existing target's extended attributes and permission bits and, where
// the process may, its owner and group, then its special bits: given once
// the text is written, before the new file takes its place. The permission
// bits first, while the new file is still the process's own: once it is
// another user's, only a process that may change any file's mode could set
// them. The special bits last: a change of owner clears them. Refused only
// where the new file would be open to more than the old one was.
bool take_over(NewFile& file) {
  const struct stat& target = file.target;
  copy_attributes(file.old_fd, file.fd);
  const mode_t wanted = target.st_mode & 0777;
  struct stat own {};
  if (fchmod(file.fd, wanted) != 0) {
    const int error = errno;
    if (fstat(file.fd, &own) != 0 || (own.st_mode & 0777 & ~wanted) != 0) {
      errno = error;
      return false;
    }
  }
  if (fstat(file.fd, &own) != 0) return false;
  file.owner_kept = (own.st_uid == target.st_uid && own.st_gid == target.st_gid) ||
                    fchown(file.fd, target.st_uid, target.st_gid) == 0;
  file.special_bits_kept = (target.st_mode & 07000) == 0 || give_mode(file.fd, target.st_mode);
  return true;
}

void close_old(NewFile& file) {
  if (file.old_fd >= 0 && file.own_old_fd) close_keeping_errno(file.old_fd);
  file.old_fd = -1;
}

// Gives the unnamed file a name in its directory, through /proc (linking
// the descriptor itself would need a privilege).
bool link_unnamed(const NewFile& file, const char* name) {
  char proc_path[48];
#if defined(VELLORA_UNNAMED_FILES)
  snprintf(proc_path, sizeof proc_path, "%s/%d", proc_fd_folder(), file.fd);
#else
  snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", file.fd);
#endif
  return linkat(AT_FDCWD, proc_path, file.dir_fd, name, AT_SYMLINK_FOLLOW) == 0;
}

bool link_hidden(NewFile& file) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    new_hidden_name(file.hidden);
    if (link_unnamed(file, file.hidden)) {
      file.named = true;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the target is still the file seen, untouched since.
bool still_as_seen(const NewFile& file, const struct stat& seen) {
  struct stat now {};
  if (fstatat(file.dir_fd, file.name, &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return same_file(now, seen) && now.st_size == seen.st_size &&
         same_time(now.st_mtim, seen.st_mtim) && same_time(now.st_ctim, seen.st_ctim);
}

bool place(NewFile& file) {
  if (!file.named) {
    // A target that did not exist gets its name at once, with no hidden one
    // in between; one created meanwhile is replaced like any other.
    if (!file.target_existed) {
      if (link_unnamed(file, file.name)) return true;
      if (errno != EEXIST) return false;
    }
    if (!link_hidden(file)) return false;
  }
  return renameat(file.dir_fd, file.hidden, file.dir_fd, file.name) == 0;
}

}  // namespace

bool begin(const char* path, NewFile& file, Method method, int old_fd) {
  return begin_at(AT_FDCWD, path, file, method, old_fd);
}

bool begin_at(int at, const char* path, NewFile& file, Method method, int old_fd) {
  file.fd = -1;
  file.old_fd = -1;
  file.own_old_fd = false;
  file.named = false;
  file.owner_kept = true;
  file.special_bits_kept = true;
  file.keep_special_bits = false;
  file.hidden[0] = '\0';
  file.target = {};
  if (!open_parent(at, path, file.dir_fd, file.name)) return false;
  struct stat target {};
  if (!follow_links(file.dir_fd, file.name, target) ||
      !may_replace(file.dir_fd, file.name, target, old_fd, file.old_fd, file.own_old_fd) ||
      !create(file, method, target.st_mode != 0)) {
    close_old(file);
    close_keeping_errno(file.dir_fd);
    return false;
  }
  file.target_existed = target.st_mode != 0;
  if (file.target_existed) {
    file.target = target;
    try_owner_and_bits(file, target);
  }
  return true;
}

Finish finish(NewFile& file, const struct stat* seen, bool keep_file_open) {
  if (file.target_existed) {
    const bool given = take_over(file);
    close_old(file);
    if (!given || (file.keep_special_bits && !file.special_bits_kept)) {
      if (given) errno = EPERM;
      abandon(file);
      return Finish::not_kept;
    }
  }
  if (!sync_retrying(file.fd)) {
    abandon(file);
    return Finish::not_synced;
  }
  if (seen != nullptr && !still_as_seen(file, *seen)) {
    abandon(file);
    return Finish::changed;
  }
  if (!place(file)) {
    abandon(file);
    return Finish::not_placed;
  }
  const bool synced = sync_retrying(file.dir_fd);
  const int error = errno;
  clean_once(file.dir_fd, file.name);  // while our own lock still holds
  if (!keep_file_open) close(file.fd);
  close(file.dir_fd);
  errno = error;
  return synced ? Finish::done : Finish::placed_not_synced;
}

void abandon(NewFile& file) {
  const int error = errno;
  close_old(file);
  if (file.named) unlinkat(file.dir_fd, file.hidden, 0);
  close(file.fd);
  close(file.dir_fd);
  errno = error;
}

bool is_hidden_name(const char* name) {
  const size_t length = strnlen(name, NAME_MAX + 1);
  if (length == kHiddenNameLength) {
    return memcmp(name, kHiddenPrefix, 9) == 0 && lower_hex(name + 9, 16) &&
           memcmp(name + 25, kHiddenSuffix, 4) == 0;
  }
  return length == 26 && memcmp(name, ".crc-", 5) == 0 && lower_hex(name + 5, 8) &&
         name[13] == '-' && lower_hex(name + 14, 8) && memcmp(name + 22, kHiddenSuffix, 4) == 0;
}

bool give_mode(int fd, mode_t mode) {
  struct stat given {};
  return fchmod(fd, mode & 07777) == 0 && fstat(fd, &given) == 0 &&
         (given.st_mode & 07777) == (mode & 07777);
}

bool append_only_or_immutable(int fd) {
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

}  // namespace vellora::file_replace
