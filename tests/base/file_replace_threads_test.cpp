// Replacements from many threads at once into more directories than a
// process keeps in mind as cleaned: the threads share that table.
#include "base/file_replace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "tests/support/files.h"

namespace {

namespace file_replace = vellora::file_replace;
using vellora_test::Bytes;
using vellora_test::pattern;
using vellora_test::read_bytes;
using vellora_test::TempDir;
using Names = std::vector<std::string>;

bool replace_with(const std::string& path, const Bytes& bytes) {
  file_replace::NewFile file;
  if (!file_replace::begin(path.c_str(), file)) return false;
  if (vellora::file_io::write_full(file.fd, bytes.data(), bytes.size()) != bytes.size()) {
    file_replace::abandon(file);
    return false;
  }
  return file_replace::finish(file) == file_replace::Finish::done;
}

// Every replacement is done, and every directory ends with the threads'
// files alone: what a killed replacement had left there is gone.
TEST(FileReplaceThreads, ThreadsReplacingInManyDirectoriesAreAllDoneAndLeaveNothingBehind) {
  constexpr int kDirectories = 80;  // more than the table of cleaned directories holds
  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  const std::string root = vellora_test::tmpfs_directory().value_or(std::filesystem::temp_directory_path().string());
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int d = 0; d < kDirectories; ++d) {
    dirs.push_back(std::make_unique<TempDir>(root));
    vellora_test::write_bytes(dirs.back()->at(".vellora-0123456789abcdef.tmp"), pattern(10));
  }
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "file-" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kDirectories; ++i) {
          const auto& dir = dirs[static_cast<size_t>((i + t * 7) % kDirectories)];
          if (!replace_with(dir->at(name), pattern(100, static_cast<unsigned>(round)))) ++failed;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  Names expected;
  for (int t = 0; t < kThreads; ++t) expected.push_back("file-" + std::to_string(t));
  for (const auto& dir : dirs) {
    EXPECT_EQ(dir->names(), expected) << dir->path();
    EXPECT_EQ(read_bytes(dir->at("file-0")), pattern(100, kRounds - 1)) << dir->path();
  }
}

}  // namespace
