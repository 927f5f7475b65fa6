// Shared pieces for the library's benchmarks; the conventions they follow
// are described at the top of bench_main.cpp.
#pragma once

#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vellora::bench {

// The label that marks a family's reference variant.
inline constexpr const char* kReference = "reference";

inline void mark_reference(benchmark::State& state) { state.SetLabel(kReference); }

// Buffer sizes for the byte-crunching families (scrambler, checksum).
inline void buffer_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t size : {16, 256, 2048, 64 << 10, 1 << 20}) b->Arg(size);
}

// The floor of the byte-crunching families: memcpy of state.range(0) bytes.
// The target sits half a page past the source's end: at some small distances
// modulo 4096 (16 bytes, as two heap blocks one after the other give) the
// string-move memcpy of some processors runs over ten times slower, which
// would make everything else look fast next to it.
inline void memcpy_floor(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> buffers(2 * size + 2048);
  uint8_t* source = buffers.data();
  uint8_t* target = source + size + 2048;
  for (size_t i = 0; i < size; ++i) source[i] = static_cast<uint8_t>(i * 131 + 7);
  for (auto _ : state) {
    memcpy(target, source, size);
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Runs the command (found on PATH) with its output dropped: its exit
// status, or -1 where it could not start or was killed.
inline int run_quietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The machine's temporary directory: TMPDIR, else /tmp.
inline std::string temporary_root() {
  const char* dir = getenv("TMPDIR");
  return dir != nullptr && *dir != 0 ? dir : "/tmp";
}

// The name of the file system that holds dir, for the run's context lines.
inline std::string file_system_of(const std::string& dir) {
  struct statfs fs {};
  if (statfs(dir.c_str(), &fs) != 0) return "file system unknown";
  switch (fs.f_type) {
    case 0xEF53:
      return "ext2/3/4";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x794C7630:
      return "overlayfs";
    default: {
      char text[40];
      snprintf(text, sizeof text, "file system 0x%lx", static_cast<unsigned long>(fs.f_type));
      return text;
    }
  }
}

// Run as `vellora_bench --first-call-child ...`, the binary is the fresh
// process of one detection benchmark (detect_bench.cpp) instead.
inline constexpr const char* kFirstCallChild = "--first-call-child";
int first_call_child(int argc, char** argv);

}  // namespace vellora::bench
