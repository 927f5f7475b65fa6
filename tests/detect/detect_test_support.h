// Helpers for the detection tests: byte samples written as hex, encoding
// with the C library's iconv, files in a temporary directory, samples that
// fault when read past their end, and work done in a forked child.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellora_test {

using Bytes = std::vector<uint8_t>;

// "81 40 7E" -> {0x81, 0x40, 0x7E}.
Bytes hex(std::string_view text);
Bytes repeat(const Bytes& unit, size_t times);
Bytes concat(const Bytes& a, const Bytes& b);

// utf8 converted to charset ("GBK", "BIG5", "GB2312", "UTF-16LE") by iconv.
// Fails the test and returns nothing if the conversion is not exact.
Bytes encode(const char* charset, std::string_view utf8);

// The UTF-8 characters of text, one string each.
std::vector<std::string> characters(std::string_view utf8);

// The lists of the frequency lists file by name, each as its characters.
struct FreqLists {
  std::vector<std::string> traditional;
  std::vector<std::string> simplified;
};
FreqLists read_freq_lists(const char* path);

// A fresh directory under TMPDIR (or /tmp), removed with its files.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes bytes to a file of that name and returns its path.
  std::string write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string path_;
};

// bytes at the end of a read-only mapping that is followed by an inaccessible
// page: reading past the end or writing anywhere kills the process.
class GuardedBytes {
 public:
  explicit GuardedBytes(const Bytes& bytes);
  ~GuardedBytes();
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* map_ = nullptr;
  size_t map_size_ = 0;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// Open file descriptors of this process.
size_t open_descriptors();

// Forks, runs body() in the child and returns the child's exit code: 0 when
// body ran without a failed expectation (its messages show in the output as
// usual), the code it passed to _exit itself, or 128 + signal if it died.
// The parent's own state, such as an unbuilt frequency table, stays as it was.
int fork_run(void (*body)(void* context), void* context);
template <typename Body>
int in_child(Body body) {
  return fork_run([](void* context) { (*static_cast<Body*>(context))(); }, &body);
}

}  // namespace vellora_test
