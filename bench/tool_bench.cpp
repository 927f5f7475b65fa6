// The vellora tool over whole trees, each run a process of the built tool,
// in the machine's temporary directory (TMPDIR, else /tmp):
//  - tool_convert_in_place: 1,500 small books (GBK and Big5, 3 to 11 KiB)
//    converted in place to UTF-8 with -j 1 (the reference) and with the
//    default -j (one job a processor), each file synced; beside them
//    enconv (Debian's enca) on the same books, which syncs nothing. The
//    books are written anew, and synced, before each run, outside the
//    time.
//  - tool_detect_tree: detect -r over 100,000 files (the samples of every
//    encoding) with -j 1 (the reference), 2, 4 and one a processor.
// Wall time counts: the work is in the child.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"

extern char** environ;

namespace {

using vellora::bench::temporary_root;

constexpr int kBooks = 1500;
constexpr int kTreeFiles = 100000;

std::string sample(const char* name) {
  std::ifstream in(std::string(VELLORA_SAMPLES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_file(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// A directory for the run, removed with all it holds when the process ends.
struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = temporary_root() + "/vellora-bench-tool-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Scratch() {
    if (!path.empty()) nftw(path.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS);
  }
};

Scratch& scratch() {
  static Scratch dir;
  return dir;
}

// Runs the command with its output dropped; its exit status, or -1.
int run(const std::vector<std::string>& args) {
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

bool have(const char* program) {
  return run({"sh", "-c", std::string("command -v ") + program}) == 0;
}

// The books, written anew: GBK and Big5 in turn, 10 to 40 passages each.
std::vector<std::string> write_books(const std::string& dir) {
  static const std::string passages[] = {sample("gbk.txt"), sample("big5.txt")};
  mkdir(dir.c_str(), 0755);
  std::vector<std::string> paths;
  for (int i = 0; i < kBooks; ++i) {
    char name[32];
    snprintf(name, sizeof name, "/book%04d.txt", i);
    std::string text;
    for (int n = 0; n < 10 + (i * 7) % 31; ++n) text += passages[i % 2];
    paths.push_back(dir + name);
    if (!write_file(paths.back(), text)) return {};
  }
  sync();
  return paths;
}

void convert_in_place(benchmark::State& state, const char* jobs) {
  if (*VELLORA_TOOL == 0) return state.SkipWithError("the tool is not built");
  if (scratch().path.empty()) return state.SkipWithError("no temporary directory");
  const std::string dir = scratch().path + "/books";
  for (auto _ : state) {
    state.PauseTiming();
    const bool written = !write_books(dir).empty();
    state.ResumeTiming();
    if (!written) return state.SkipWithError("cannot write the books");
    std::vector<std::string> args = {VELLORA_TOOL, "convert", "--in-place", "-r", dir};
    if (jobs != nullptr) args.insert(args.end(), {"-j", jobs});
    if (run(args) != 0) return state.SkipWithError("vellora convert failed");
  }
}

void convert_one_job(benchmark::State& state) {
  vellora::bench::mark_reference(state);
  convert_in_place(state, "1");
}

void convert_all_jobs(benchmark::State& state) { convert_in_place(state, nullptr); }

void enconv_unsynced(benchmark::State& state) {
  if (!have("enconv")) return state.SkipWithError("enconv not installed (enca)");
  if (scratch().path.empty()) return state.SkipWithError("no temporary directory");
  const std::string dir = scratch().path + "/books";
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> args = {"enconv", "-L", "zh", "-x", "UTF-8"};
    const std::vector<std::string> books = write_books(dir);
    args.insert(args.end(), books.begin(), books.end());
    state.ResumeTiming();
    if (books.empty()) return state.SkipWithError("cannot write the books");
    if (run(args) != 0) return state.SkipWithError("enconv failed");
  }
}

// The tree, written once: a hundred directories of a thousand files.
const std::string& detect_tree() {
  static const std::string tree = [] {
    if (scratch().path.empty()) return std::string();
    const char* names[] = {"gbk.txt",     "big5.txt",        "utf8.txt",
                           "utf8-bom.txt", "utf16le.txt",    "utf16be-bom.txt",
                           "ascii.txt"};
    std::vector<std::string> files;
    for (const char* name : names) {
      std::string text;
      for (int n = 0; n < 8; ++n) text += sample(name);
      files.push_back(text);
    }
    const std::string root = scratch().path + "/tree";
    mkdir(root.c_str(), 0755);
    for (int i = 0; i < kTreeFiles; ++i) {
      const std::string dir = root + "/d" + std::to_string(i / 1000);
      if (i % 1000 == 0) mkdir(dir.c_str(), 0755);
      if (!write_file(dir + "/f" + std::to_string(i) + ".txt", files[static_cast<size_t>(i) % files.size()])) {
        return std::string();
      }
    }
    return root;
  }();
  return tree;
}

void detect_tree_jobs(benchmark::State& state, int jobs) {
  if (jobs == 1) vellora::bench::mark_reference(state);
  if (*VELLORA_TOOL == 0) return state.SkipWithError("the tool is not built");
  if (detect_tree().empty()) return state.SkipWithError("cannot write the tree");
  const std::vector<std::string> args = {VELLORA_TOOL, "detect", "-r", "-j", std::to_string(jobs),
                                         detect_tree()};
  for (auto _ : state) {
    if (run(args) != 0) return state.SkipWithError("vellora detect failed");
  }
}

// Registered under the count of files; the variant says how many jobs.
const bool registered = [] {
  benchmark::RegisterBenchmark("tool_convert_in_place/jobs_1", convert_one_job)
      ->Arg(kBooks)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("tool_convert_in_place/jobs_all", convert_all_jobs)
      ->Arg(kBooks)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("tool_convert_in_place/enconv_unsynced", enconv_unsynced)
      ->Arg(kBooks)->Iterations(1)->UseRealTime();
  const auto processors = static_cast<int>(std::thread::hardware_concurrency());
  for (const int jobs : {1, 2, 4, processors}) {
    const std::string variant = jobs == processors ? "all" : std::to_string(jobs);
    benchmark::RegisterBenchmark(("tool_detect_tree/jobs_" + variant).c_str(), detect_tree_jobs,
                                 jobs)
        ->Arg(kTreeFiles)->Iterations(1)->UseRealTime();
  }
  return true;
}();

}  // namespace
