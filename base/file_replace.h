// Replacing a file whole: whoever opens the path sees the old file or the
// new one, never a mixture, also after a kill or a power cut.
//
//  - The new content goes to a file with no name (O_TMPFILE) in the target's
//    directory or, where the file system has no such files (and on Android,
//    whose apps may not make the hard link that names one), to a hidden name
//    ".vellora-<16 random hex digits>.tmp", locked (flock) while it exists.
//  - Once written it is synced, takes the target's place by one rename (a
//    file with no name gets a hidden name first) and the directory is synced.
//  - The first time a process places a file in a directory, it then
//    removes the hidden names that killed processes left there: those whose
//    lock nobody holds. A live replacement locks its file before the name
//    can be seen and keeps the lock until the name is gone, so the clean-up
//    never disturbs it. Names of the form ".crc-<8 hex>-<8 hex>.tmp", left
//    by earlier releases, go too. Later replacements of the process there
//    do not read the directory, so their cost does not grow with it (the
//    process remembers the last 64 directories it cleaned).
//
// A symlink at the path is followed (up to 40 links): the file it names is
// replaced, the link stays. While it is written, the new file for an
// existing target is readable and writable by its owner only (mode 0600);
// once its text is written, before it takes the target's place, it gets
// the target's permission bits, its extended attributes (user.*, the ACL,
// trusted.* for a process that may set them; not security.*, which the
// system gives the new file; an ACL inherited from the folder that the
// target lacks is removed) and, where the process may, its owner, group and
// set-user-ID, set-group-ID and sticky bits, given after the last write,
// which would clear them (NewFile says which it kept). Other hard links to
// the target keep the old content. A new target gets mode 0666 less the
// umask. Needs read, write and search permission on the directory, and room
// there for a second copy. A directory that is append-only or immutable
// (chattr +a, +i), where a new file could be made but never put in place or
// removed, is refused before anything is made, as is such a target.
// No heap allocation; any thread may replace files at any time.
#pragma once

#include <limits.h>
#include <stdint.h>
#include <sys/stat.h>

namespace vellora::file_replace {

// The hidden names this machinery writes: ".vellora-" + 16 hex digits + ".tmp".
inline constexpr int kHiddenNameLength = 9 + 16 + 4;

struct NewFile {
  int fd;      // the new file, open for writing at offset 0
  int dir_fd;  // the directory it goes into
  int old_fd;  // the target, for its attributes; -1 with none
  bool own_old_fd;  // old_fd was opened here (not the caller's), and is closed here
  bool named;  // it has the hidden name `hidden`; else it has no name yet
  bool target_existed;
  // With an existing target, whether the new file can have (from begin) or
  // has (after finish) its owner and group, and its set-user-ID,
  // set-group-ID and sticky bits (where it has any): a process may give a
  // file only what it may give (root; a group it is in; the bits, to a
  // file it owns).
  bool owner_kept;
  bool special_bits_kept;
  // Set by the caller: finish() refuses (not_kept) where the special bits
  // could not be given, instead of placing the file without them.
  bool keep_special_bits;
  struct stat target;  // the existing target as it was found
  char name[NAME_MAX + 1];  // the target's name in that directory
  char hidden[kHiddenNameLength + 1];
};

// Whether name is one this machinery gives new files while they are
// written (or earlier releases gave them): a walk passes them by.
bool is_hidden_name(const char* name);

// How the new file is made: without a name where the file system can, or
// always under a hidden name (as on file systems without O_TMPFILE).
enum class Method { unnamed_first, named };

// Gives the file open at fd the mode's permission and special bits, and
// whether it has them now: the system may clear a special bit without a
// word (set-group-ID, for a group the process is not in).
bool give_mode(int fd, mode_t mode);

// Whether the inode flags of the file open at fd forbid what a replacement
// does there: a folder (or file) that is append-only or immutable (chattr
// +a, +i) lets a new file be made, or none, but never renamed over or
// removed. Where the file system has no such flags, nothing forbids it.
bool append_only_or_immutable(int fd);

// Opens a new file that is to take path's place. False, with errno set,
// where opening path for writing would fail (no such directory, no
// permission, a name too long, ...), where path exists but is not a
// regular file: EISDIR for a directory, EINVAL for a device, FIFO or socket,
// which it never opens; and EPERM where the directory or the target is
// append-only or immutable. Whether the process may write an existing
// target is asked of the system: the target is never opened for writing
// unless it may not be read. old_fd, where the caller has the target open
// already (for reading), is used for its attributes instead of opening it
// again; it stays the caller's to close, and open until finish or abandon.
// When path exists, owner_kept and special_bits_kept say what the new file
// will be able to have.
bool begin(const char* path, NewFile& file, Method method = Method::unnamed_first,
           int old_fd = -1);

// begin(), with a relative path taken from the directory open at `at`
// (AT_FDCWD: the current one), as openat(2) takes it: a file deeper than
// PATH_MAX from here is reached from its own directory.
bool begin_at(int at, const char* path, NewFile& file, Method method = Method::unnamed_first,
              int old_fd = -1);

enum class Finish {
  done,               // the new file is at path, synced, directory synced
  not_synced,         // the new file could not be synced; path is as it was
  not_placed,         // the rename failed; path is as it was
  changed,            // path is no longer the file `seen` describes; it is as it is
  placed_not_synced,  // the new file is at path, but the directory sync failed
  not_kept,           // the target's mode, or with keep_special_bits its special bits,
                      // could not be given; path is as it was
};

// Gives the new file the target's mode, owner and attributes, syncs it,
// puts it in path's place, syncs the directory and, the
// process's first time there, removes what killed replacements left. With
// seen (what the file at path was when its old content was read), the new
// file takes its place only while it still is that file, unchanged: the same
// device and inode, size, modification and change time, looked at just
// before the rename. (A writer that keeps the file open and writes after
// the rename writes to the old file; no replacement by rename can see that.)
// Closes the new file and the directory in every case, but with
// keep_file_open, where the new file is in place (done, placed_not_synced):
// file.fd then stays open for the caller to add to and close. errno is set
// when it is not done.
Finish finish(NewFile& file, const struct stat* seen = nullptr, bool keep_file_open = false);

// Drops the new file; path stays as it was. Closes everything; keeps errno.
void abandon(NewFile& file);

}  // namespace vellora::file_replace
