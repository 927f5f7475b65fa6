// A save among many other files: what one replacement of a 1 KiB file costs
// in a directory that also holds 1,000, 10,000 or 100,000 other files, beside
// the same save in an otherwise empty directory (the family's reference), in
// the same run. Each save is what the CRC data file's save and convert
// --in-place make: file_replace::begin, one write of 1026 bytes, finish.
// Both ways of making the new file (without a name, and under a hidden
// name, as on Android), on the temporary directory's file system (TMPDIR,
// else /tmp) and on /dev/shm (tmpfs); the context lines name them.
//
//  - file_save_among_<where>_<how>/<n>_others: later saves of one process,
//    each into a directory it has saved into before.
//  - file_save_first_<where>/<n>_others: a process's first save into the
//    directory, each in a freshly forked child (the fork and wait are paid
//    alike by the reference).
//  - file_save_floor_<where>/<n>_others: the durable floor among as many
//    files, for what the file system itself pays in a crowded directory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/file_replace.h"
#include "bench/bench.h"

namespace {

namespace file_replace = vellora::file_replace;
using file_replace::Method;

constexpr int64_t kOthers[] = {0, 1000, 10000, 100000};
constexpr size_t kFileSize = 1026;  // a CRC data file of 1 KiB

struct Place {
  const char* tag;  // in the benchmark's name
  std::string root;
};

std::vector<Place> places() {
  return {{"tmp", vellora::bench::temporary_root()}, {"shm", "/dev/shm"}};
}

// A directory holding `others` empty files, made once for every benchmark
// that needs it and removed with them when the run ends.
class Crowd {
 public:
  Crowd(const std::string& root, int64_t others) {
    std::string pattern = root + "/vellora-bench-crowd-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    for (; made_ < others; ++made_) {
      const int fd = open(other(made_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return;
      close(fd);
    }
    ok_ = true;
  }
  ~Crowd() {
    if (path_.empty()) return;
    for (int64_t i = 0; i < made_; ++i) unlink(other(i).c_str());
    for (const char* name : {"book.unnamed", "book.named", "book.first", "book.floor"}) {
      unlink(at(name).c_str());
    }
    rmdir(path_.c_str());
  }
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  bool ok() const { return ok_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string other(int64_t i) const { return at("other-" + std::to_string(i) + ".crc"); }

  std::string path_;
  int64_t made_ = 0;
  bool ok_ = false;
};

// Every directory of the run, made at the first benchmark that needs one and
// written out before any is timed, so that no benchmark pays for making
// another's files.
Crowd& crowd(const std::string& root, int64_t others) {
  static const auto crowds = [] {
    std::map<std::pair<std::string, int64_t>, std::unique_ptr<Crowd>> made;
    for (const Place& place : places()) {
      for (int64_t n : kOthers) made[{place.root, n}] = std::make_unique<Crowd>(place.root, n);
    }
    sync();
    return made;
  }();
  return *crowds.at({root, others});
}

const std::vector<uint8_t>& contents() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kFileSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
    return b;
  }();
  return bytes;
}

bool save(const std::string& path, Method method) {
  file_replace::NewFile file;
  if (!file_replace::begin(path.c_str(), file, method)) return false;
  const std::vector<uint8_t>& bytes = contents();
  if (vellora::file_io::write_full(file.fd, bytes.data(), bytes.size()) != bytes.size()) {
    file_replace::abandon(file);
    return false;
  }
  return file_replace::finish(file) == file_replace::Finish::done;
}

// The durable floor of crc_file_bench.cpp: a new file of a fixed name, one
// write, fsync, rename onto the target, fsync of the directory. What the
// file system itself pays for a crowded directory shows here.
bool floor_save(const Crowd& dir) {
  const std::string fresh = dir.at("book.floor.new");
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<uint8_t>& bytes = contents();
  bool ok = vellora::file_io::write_full(fd, bytes.data(), bytes.size()) == bytes.size();
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(fresh.c_str(), dir.at("book.floor").c_str()) != 0) return false;
  const int dir_fd = open(dir.at(".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = dir_fd >= 0 && fsync(dir_fd) == 0;
  if (dir_fd >= 0) close(dir_fd);
  return ok;
}

// The benchmark's directory among `others` files, marked as the reference
// when there are none; nothing, after skipping the benchmark, where it
// could not be made.
Crowd* crowd_for(benchmark::State& state, const std::string& root, int64_t others) {
  if (others == 0) vellora::bench::mark_reference(state);
  Crowd& dir = crowd(root, others);
  if (dir.ok()) return &dir;
  state.SkipWithError(("cannot fill a directory in " + root).c_str());
  return nullptr;
}

// Times save() once an iteration, for the bytes of a file each; skips the
// benchmark at the first that fails.
template <typename Save>
void time_saves(benchmark::State& state, Save save) {
  for (auto _ : state) {
    if (!save()) {
      state.SkipWithError("a save failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileSize));
}

void later_saves(benchmark::State& state, std::string root, int64_t others, Method method) {
  const Crowd* dir = crowd_for(state, root, others);
  if (dir == nullptr) return;
  const std::string target = dir->at(method == Method::named ? "book.named" : "book.unnamed");
  if (!save(target, method)) {  // the process's first save there, not timed
    state.SkipWithError("a save failed");
    return;
  }
  time_saves(state, [&] { return save(target, method); });
}

void floor_saves(benchmark::State& state, std::string root, int64_t others) {
  const Crowd* dir = crowd_for(state, root, others);
  if (dir != nullptr) time_saves(state, [&] { return floor_save(*dir); });
}

void first_saves(benchmark::State& state, std::string root, int64_t others) {
  const Crowd* dir = crowd_for(state, root, others);
  if (dir == nullptr) return;
  const std::string target = dir->at("book.first");
  for (auto _ : state) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(save(target, Method::unnamed_first) ? 0 : 1);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || status != 0) {
      state.SkipWithError("the save in a fresh process failed");
      return;
    }
  }
}

// "<family>/<others>_others"
std::string name_of(std::string family, int64_t others) {
  family += '/';
  family += std::to_string(others);
  family += "_others";
  return family;
}

const bool registered = [] {
  for (const Place& place : places()) {
    benchmark::AddCustomContext(std::string("save_among_") + place.tag,
                                place.root + " (" + vellora::bench::file_system_of(place.root) + ")");
    const std::string tag = place.tag;
    for (int64_t others : kOthers) {
      for (const auto& [how, method] : {std::pair{"_unnamed", Method::unnamed_first},
                                        std::pair{"_named", Method::named}}) {
        benchmark::RegisterBenchmark(name_of("file_save_among_" + tag + how, others).c_str(),
                                     later_saves, place.root, others, method)
            ->Arg(kFileSize - 2);
      }
      benchmark::RegisterBenchmark(name_of("file_save_floor_" + tag, others).c_str(), floor_saves,
                                   place.root, others)
          ->Arg(kFileSize - 2);
      benchmark::RegisterBenchmark(name_of("file_save_first_" + tag, others).c_str(), first_saves,
                                   place.root, others)
          ->Arg(kFileSize - 2);
    }
  }
  return true;
}();

}  // namespace
