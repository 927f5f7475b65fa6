#include "tests/detect/detect_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vellora_test {

Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

Bytes repeat(const Bytes& unit, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes encode(const char* charset, std::string_view utf8) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert to " << charset;
    return {};
  }
  std::string in(utf8);
  Bytes out(in.size() * 4 + 8);
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = reinterpret_cast<char*>(out.data());
  size_t out_left = out.size();
  const size_t irreversible = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (irreversible != 0 || in_left != 0) {
    ADD_FAILURE() << "iconv: \"" << utf8 << "\" has no exact " << charset << " form";
    return {};
  }
  out.resize(out.size() - out_left);
  return out;
}

std::vector<std::string> characters(std::string_view utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

FreqLists read_freq_lists(const char* path) {
  FreqLists lists;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<std::string>* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "[traditional]") {
      current = &lists.traditional;
    } else if (line == "[simplified]") {
      current = &lists.simplified;
    } else if (current != nullptr) {
      for (std::string& c : characters(line)) current->push_back(std::move(c));
    } else {
      ADD_FAILURE() << "characters outside a list: " << line;
    }
  }
  return lists;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/vellora-detect-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path_ = pattern;
}

TempDir::~TempDir() {
  if (DIR* dir = opendir(path_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string file = path_ + "/" + name;
      if (unlink(file.c_str()) != 0) rmdir(file.c_str());
    }
    closedir(dir);
  }
  rmdir(path_.c_str());
}

std::string TempDir::write(const std::string& name, const Bytes& bytes) const {
  const std::string file = path_ + "/" + name;
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) {
    ADD_FAILURE() << "cannot create " << file;
    return file;
  }
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
  EXPECT_EQ(std::fclose(out), 0);
  return file;
}

GuardedBytes::GuardedBytes(const Bytes& bytes) : size_(static_cast<uint32_t>(bytes.size())) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t data_size = (bytes.size() + page - 1) / page * page;
  map_size_ = data_size + page;
  void* map = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    ADD_FAILURE() << "mmap: " << std::strerror(errno);
    map_size_ = 0;
    return;
  }
  map_ = static_cast<uint8_t*>(map);
  uint8_t* data = map_ + data_size - bytes.size();
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  if (data_size > 0) {
    EXPECT_EQ(mprotect(map_, data_size, PROT_READ), 0);
  }
  EXPECT_EQ(mprotect(map_ + data_size, page, PROT_NONE), 0);
  data_ = data;
}

GuardedBytes::~GuardedBytes() {
  if (map_ != nullptr) munmap(map_, map_size_);
}

size_t open_descriptors() {
  size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;  // includes . and .., and the directory's own descriptor
}

int fork_run(void (*body)(void* context), void* context) {
  std::fflush(nullptr);  // or the child would write the parent's buffered output again
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    body(context);
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vellora_test
