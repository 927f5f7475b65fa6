// Real files for tests: a scratch directory, whole-file reads and writes, and
// the process's open descriptors (to prove nothing leaks).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace vellora_test {

// A fresh directory under TMPDIR (or /tmp), or under parent, removed with
// everything in it.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  // Writes bytes to a file of that name and returns its path.
  std::string write(const std::string& name, const Bytes& bytes) const;
  // The names in the directory, sorted: shows any file left behind.
  std::vector<std::string> names() const { return names_in(path_); }

  static std::vector<std::string> names_in(const std::string& path);

 private:
  std::string path_;
};

// /dev/shm when it is a writable tmpfs, for tests whose many small writes and
// syncs would wait on a disk; nothing otherwise.
std::optional<std::string> tmpfs_directory();

// The whole file, or nothing when it cannot be opened.
std::optional<Bytes> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes, mode_t mode = 0644);

// Open file descriptors of this process.
size_t open_descriptors();

}  // namespace vellora_test
