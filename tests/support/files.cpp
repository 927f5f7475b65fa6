#include "tests/support/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace vellora_test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellora-test.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) abort();
  path_ = pattern;
}

TempDir::~TempDir() {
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

size_t open_descriptors() {
  return TempDir::names_in("/proc/self/fd").size() - 1;  // less the listing's own
}

}  // namespace vellora_test
