// The vellora tool over whole trees, each run a process of the built tool,
// beside the floor of the same job measured in the same run:
//  - tool_convert_in_place: 1,500 small books (GBK and Big5, 3 to 11 KiB)
//    in the machine's temporary directory (TMPDIR, else /tmp) converted in
//    place to UTF-8 with -j 1 (the reference) and with the default -j (one
//    job a processor), each file synced; beside them enconv (Debian's
//    enca) on the same books, which syncs nothing. The books are written
//    anew, and synced, before each run, outside the time.
//  - tool_convert_small: 10,000 files of 1 to 8 KiB on tmpfs (/dev/shm)
//    converted in place, -j 1 and the default, beside the floor: each file
//    read, a new file written with as many bytes, synced, renamed over it,
//    its directory synced, by as many threads.
//  - tool_detect_tree: detect -r over 100,000 files of 1 to 8 KiB on tmpfs
//    with -j 1 (the reference), 2, 4, 8 and one a processor; beside them
//    the floor, each file opened, 2048 bytes read and closed, by one
//    thread, by one a processor, and by one process a processor.
//  - tool_detect_deep_tree: detect --deep -r over the same tree.
// Wall time counts: the work is in the child (or the floor's threads).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"

namespace {

using vellora::bench::run_quietly;
using vellora::bench::temporary_root;

constexpr int kBooks = 1500;
constexpr int kSmallFiles = 10000;
constexpr int kTreeFiles = 100000;

const int kProcessors = static_cast<int>(std::thread::hardware_concurrency());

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
  explicit Scratch(const std::string& root) {
    std::string pattern = root + "/vellora-bench-tool-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (!path.empty()) nftw(path.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS);
  }
};

Scratch& scratch() {
  static Scratch dir(temporary_root());
  return dir;
}

// The trees of small files live on tmpfs, where the kernel's own cost of a
// file is all there is: /dev/shm, else the temporary directory.
Scratch& memory_scratch() {
  static Scratch dir(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : temporary_root());
  return dir;
}

// A text of size bytes or a little less, the passages of the samples over
// and over, cut at a line's end.
std::string text_of_size(const std::string& passage, size_t size) {
  std::string text;
  while (text.size() + passage.size() <= size) text += passage;
  const size_t cut = passage.rfind('\n', size - text.size());
  if (cut != std::string::npos) text += passage.substr(0, cut + 1);
  return text.empty() ? passage : text;
}

bool have(const char* program) {
  return run_quietly({"sh", "-c", std::string("command -v ") + program}) == 0;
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
    if (run_quietly(args) != 0) return state.SkipWithError("vellora convert failed");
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
    if (run_quietly(args) != 0) return state.SkipWithError("enconv failed");
  }
}

// The files of a tree, their paths in the order a walk takes them.
struct Tree {
  std::string root;
  std::vector<std::string> paths;
};

// A tree of count files of 1 to 8 KiB in directories of a thousand, the
// passages given taking turns; where it cannot be written, its root is
// empty.
Tree write_tree(const std::string& root, const std::vector<std::string>& passages, int count) {
  Tree tree{root, {}};
  mkdir(root.c_str(), 0755);
  std::mt19937 sizes(7);
  for (int i = 0; i < count; ++i) {
    char dir[32], name[32];
    snprintf(dir, sizeof dir, "/d%03d", i / 1000);
    snprintf(name, sizeof name, "/f%06d.txt", i);
    if (i % 1000 == 0) mkdir((root + dir).c_str(), 0755);
    const std::string& passage = passages[static_cast<size_t>(i) % passages.size()];
    tree.paths.push_back(root + dir + name);
    if (!write_file(tree.paths.back(), text_of_size(passage, 1024 + sizes() % (7 * 1024)))) {
      return {};
    }
  }
  return tree;
}

// The detection tree, written once: every encoding of the samples.
const Tree& detect_tree() {
  static const Tree tree = [] {
    if (memory_scratch().path.empty()) return Tree{};
    std::vector<std::string> passages;
    for (const char* name : {"gbk.txt", "big5.txt", "utf8.txt", "utf8-bom.txt", "utf16le.txt",
                             "utf16be-bom.txt", "ascii.txt"}) {
      passages.push_back(sample(name));
    }
    return write_tree(memory_scratch().path + "/tree", passages, kTreeFiles);
  }();
  return tree;
}

void detect_tree_jobs(benchmark::State& state, int jobs, bool deep) {
  if (jobs == 1) vellora::bench::mark_reference(state);
  if (*VELLORA_TOOL == 0) return state.SkipWithError("the tool is not built");
  if (detect_tree().root.empty()) return state.SkipWithError("cannot write the tree");
  std::vector<std::string> args = {VELLORA_TOOL, "detect", "-r", "-j", std::to_string(jobs),
                                   detect_tree().root};
  if (deep) args.insert(args.begin() + 2, "--deep");
  for (auto _ : state) {
    if (run_quietly(args) != 0) return state.SkipWithError("vellora detect failed");
  }
}

// The work of the floor: each job takes the next runs of paths in turn.
template <typename Each>
void each_path_on(int workers, const std::vector<std::string>& paths, Each each) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t start; (start = next.fetch_add(64)) < paths.size();) {
      for (size_t i = start; i < std::min(paths.size(), start + 64); ++i) each(paths[i]);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
}

void read_sample(const std::string& path) {
  uint8_t sample[2048];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  benchmark::DoNotOptimize(read(fd, sample, sizeof sample));
  close(fd);
}

// The floor of detection: each file opened, its sample read, closed; by
// threads of one process, or by processes (whose descriptor tables are
// their own), each taking every workers-th run of the paths.
void detect_floor(benchmark::State& state, int workers, bool processes) {
  const Tree& tree = detect_tree();
  if (tree.root.empty()) return state.SkipWithError("cannot write the tree");
  for (auto _ : state) {
    if (!processes) {
      each_path_on(workers, tree.paths, read_sample);
      continue;
    }
    std::vector<pid_t> children;
    for (int w = 0; w < workers; ++w) {
      const pid_t pid = fork();
      if (pid == 0) {
        for (size_t start = static_cast<size_t>(w) * 64; start < tree.paths.size();
             start += static_cast<size_t>(workers) * 64) {
          for (size_t i = start; i < std::min(tree.paths.size(), start + 64); ++i) {
            read_sample(tree.paths[i]);
          }
        }
        _exit(0);
      }
      children.push_back(pid);
    }
    for (const pid_t child : children) waitpid(child, nullptr, 0);
  }
}

// The small files converted in place, written anew before each run.
const Tree& small_files(bool rewrite) {
  static std::vector<std::string> passages = {sample("gbk.txt"), sample("big5.txt")};
  static Tree tree;
  if (rewrite && !memory_scratch().path.empty()) {
    tree = write_tree(memory_scratch().path + "/small", passages, kSmallFiles);
  }
  return tree;
}

void convert_small(benchmark::State& state, int jobs) {
  if (jobs == 1) vellora::bench::mark_reference(state);
  if (*VELLORA_TOOL == 0) return state.SkipWithError("the tool is not built");
  for (auto _ : state) {
    state.PauseTiming();
    const Tree& tree = small_files(true);
    state.ResumeTiming();
    if (tree.root.empty()) return state.SkipWithError("cannot write the files");
    const std::vector<std::string> args = {VELLORA_TOOL, "convert", "-i", "-r", "-j",
                                           std::to_string(jobs), tree.root};
    if (run_quietly(args) != 0) {
      return state.SkipWithError("vellora convert failed");
    }
  }
}

// The floor of a replacement: read the file, write as many bytes to a new
// file beside it, sync it, rename it over the file, sync the directory.
void replace_floor(const std::string& path) {
  char bytes[16 * 1024];
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  const ssize_t size = read(in, bytes, sizeof bytes);
  close(in);
  const std::string temporary = path + ".new";
  const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0 || size < 0) return;
  benchmark::DoNotOptimize(write(out, bytes, static_cast<size_t>(size)));
  fsync(out);
  close(out);
  rename(temporary.c_str(), path.c_str());
  const std::string dir = path.substr(0, path.rfind('/'));
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(dir_fd);
  close(dir_fd);
}

void convert_small_floor(benchmark::State& state, int jobs) {
  for (auto _ : state) {
    state.PauseTiming();
    const Tree& tree = small_files(true);
    state.ResumeTiming();
    if (tree.root.empty()) return state.SkipWithError("cannot write the files");
    each_path_on(jobs, tree.paths, replace_floor);
  }
}

std::string jobs_name(int jobs) { return jobs == kProcessors ? "all" : std::to_string(jobs); }

void add(const std::string& name, int files, void (*run)(benchmark::State&, int), int jobs) {
  benchmark::RegisterBenchmark(name.c_str(), run, jobs)->Arg(files)->Iterations(1)->UseRealTime();
}

// Registered under the count of files; the variant says how many jobs.
const bool registered = [] {
  benchmark::RegisterBenchmark("tool_convert_in_place/jobs_1", convert_one_job)
      ->Arg(kBooks)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("tool_convert_in_place/jobs_all", convert_all_jobs)
      ->Arg(kBooks)->Iterations(1)->UseRealTime();
  benchmark::RegisterBenchmark("tool_convert_in_place/enconv_unsynced", enconv_unsynced)
      ->Arg(kBooks)->Iterations(1)->UseRealTime();
  for (const int jobs : {1, kProcessors}) {
    add("tool_convert_small/jobs_" + jobs_name(jobs), kSmallFiles, convert_small, jobs);
    add("tool_convert_small/floor_" + jobs_name(jobs), kSmallFiles, convert_small_floor, jobs);
  }
  for (const int jobs : {1, 2, 4, 8, kProcessors}) {
    add("tool_detect_tree/jobs_" + jobs_name(jobs), kTreeFiles,
        [](benchmark::State& state, int n) { detect_tree_jobs(state, n, false); }, jobs);
  }
  for (const int jobs : {1, kProcessors}) {
    add("tool_detect_tree/floor_threads_" + jobs_name(jobs), kTreeFiles,
        [](benchmark::State& state, int n) { detect_floor(state, n, false); }, jobs);
    add("tool_detect_deep_tree/jobs_" + jobs_name(jobs), kTreeFiles,
        [](benchmark::State& state, int n) { detect_tree_jobs(state, n, true); }, jobs);
  }
  add("tool_detect_tree/floor_processes_all", kTreeFiles,
      [](benchmark::State& state, int n) { detect_floor(state, n, true); }, kProcessors);
  return true;
}();

}  // namespace
