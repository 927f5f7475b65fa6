// Helpers for the CRC data file tests: a scratch directory, whole-file reads
// and writes, and the stored form a save must produce.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "storage/crc16.h"
#include "storage/scramble.h"

namespace vellora_test {

using Bytes = std::vector<uint8_t>;

inline Bytes pattern(size_t n, unsigned seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 151 + seed * 29 + 3);
  return b;
}

// What a save of payload writes: its stored bytes behind their CRC-16, low byte first.
inline Bytes stored_form(Bytes payload) {
  data_encode(payload.data(), static_cast<int32_t>(payload.size()), 0);
  const int32_t crc = crc16_get_value(payload.data(), static_cast<int32_t>(payload.size()));
  Bytes file(payload.size() + 2);
  file[0] = static_cast<uint8_t>(crc);
  file[1] = static_cast<uint8_t>(crc >> 8);
  std::copy(payload.begin(), payload.end(), file.begin() + 2);
  return file;
}

// The whole file, or nothing when it cannot be opened.
inline std::optional<Bytes> read_bytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Bytes all;
  uint8_t chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) all.insert(all.end(), chunk, chunk + n);
  close(fd);
  return all;
}

inline void write_bytes(const std::string& path, const Bytes& bytes, mode_t mode = 0644) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  const auto size = static_cast<ssize_t>(bytes.size());
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != size) abort();
  close(fd);
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "crc_file.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  // The names in the directory, sorted: shows any file a save left behind.
  std::vector<std::string> names() const { return names_in(path_); }

  static std::vector<std::string> names_in(const std::string& path) {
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

 private:
  std::string path_;
};

// The numbers of a save's log line, when it is exactly "id:%d res:%d 11111"
// with the id a signed 32-bit decimal.
struct SaveLine {
  int32_t id;
  int res;
};

inline std::optional<SaveLine> parse_save_line(const std::string& text) {
  long long id = 0;
  int res = 0;
  if (sscanf(text.c_str(), "id:%lld res:%d", &id, &res) != 2) return std::nullopt;
  if (id < INT32_MIN || id > INT32_MAX) return std::nullopt;
  if (text != "id:" + std::to_string(id) + " res:" + std::to_string(res) + " 11111") {
    return std::nullopt;
  }
  return SaveLine{static_cast<int32_t>(id), res};
}

}  // namespace vellora_test
