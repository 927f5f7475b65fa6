/*
 * Gives tests scratch directories, whole-file reads and writes, and checks on the process's
 * surroundings. A TempDir owns its directory from construction until its destructor removes the
 * whole tree. Setup that fails aborts the test process, while conditions a test may want to
 * handle, such as a file that cannot be opened for reading or no writable tmpfs, come back as
 * nullopt.
 */
#include "tests/support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vellora_test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
  std::string pattern = (std::filesystem::path(parent) / "vellora-test.XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failed removal there instead of throwing from a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
  const std::string file = at(name);
  write_bytes(file, bytes);
  return file;
}

std::vector<std::string> TempDir::names_in(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) abort();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir gives no fixed order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<Bytes> read_bytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Bytes all;
  uint8_t chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) all.insert(all.end(), chunk, chunk + n);
  close(fd);
  return all;
}

void write_bytes(const std::string& path, const Bytes& bytes, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  const auto size = static_cast<ssize_t>(bytes.size());
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != size) abort();
  close(fd);
}

std::optional<std::string> tmpfs_directory() {
  struct statfs fs {};
  if (statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) return std::nullopt;
  if (access("/dev/shm", W_OK) != 0) return std::nullopt;
  return "/dev/shm";
}

size_t open_descriptors() {
  // names_in holds a descriptor open on the directory while it lists, so 4 names mean 3
  // descriptors.
  return TempDir::names_in("/proc/self/fd").size() - 1;  // less the listing's own
}

}  // namespace vellora_test
