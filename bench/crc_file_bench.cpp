// The CRC data file, per payload size N (files of 2 + N bytes), in the
// machine's temporary directory (TMPDIR, else /tmp; the run's context line
// "crc_file_dir" names it and its file system):
//  - save against the durable floor: a new file beside the target, one
//    write, fflush, fsync, close, rename onto the target, fsync of the
//    directory (what makes the rename itself survive a power cut);
//  - load against the bare floor: fopen, one fread of the file, fclose.
// Both floors move the same bytes the library stores; neither scrambles
// nor checksums.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench/bench.h"
#include "storage/crc16.h"
#include "storage/crc_file.h"
#include "storage/scramble.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vellora::bench::file_system_of;
using vellora::bench::temporary_root;

// A fresh directory for one benchmark, removed with what it holds.
class BenchDir {
 public:
  BenchDir() {
    std::string pattern = temporary_root() + "/vellora-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchDir() {
    if (path_.empty()) return;
    for (const char* name : {"data.crc", "data.crc.new"}) unlink(at(name).c_str());
    rmdir(path_.c_str());
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  std::string at(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

Bytes payload_for(const benchmark::State& state) {
  Bytes payload(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + 7);
  return payload;
}

// The file a save of payload leaves: checksum, low byte first, then the
// scrambled payload.
Bytes stored_form(Bytes payload) {
  data_encode(payload.data(), static_cast<int32_t>(payload.size()), 0);
  const int32_t crc = crc16_get_value(payload.data(), static_cast<int32_t>(payload.size()));
  payload.insert(payload.begin(), {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)});
  return payload;
}

bool durable_write(const std::string& target, const std::string& fresh, const Bytes& file) {
  FILE* f = fopen(fresh.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(fresh.c_str(), target.c_str()) != 0) return false;
  const std::string directory = target.substr(0, target.rfind('/'));
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  ok = fsync(dir) == 0;
  close(dir);
  return ok;
}

void save_durable_floor(benchmark::State& state) {
  vellora::bench::mark_reference(state);
  BenchDir dir;
  const Bytes file = stored_form(payload_for(state));
  const std::string target = dir.at("data.crc");
  const std::string fresh = dir.at("data.crc.new");
  for (auto _ : state) {
    if (!durable_write(target, fresh, file)) {
      state.SkipWithError("cannot write in the temporary directory");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void save_library(benchmark::State& state) {
  BenchDir dir;
  Bytes payload = payload_for(state);
  const std::string target = dir.at("data.crc");
  const auto length = static_cast<int32_t>(payload.size());
  for (auto _ : state) {
    if (file_save_data_crc(target.c_str(), payload.data(), length) != CRC_FILE_OK) {
      state.SkipWithError("file_save_data_crc failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * (length + 2));
}

void load_fread_floor(benchmark::State& state) {
  vellora::bench::mark_reference(state);
  BenchDir dir;
  Bytes file = stored_form(payload_for(state));
  const std::string target = dir.at("data.crc");
  if (!durable_write(target, dir.at("data.crc.new"), file)) {
    state.SkipWithError("cannot write in the temporary directory");
    return;
  }
  for (auto _ : state) {
    FILE* f = fopen(target.c_str(), "r");
    if (f == nullptr || fread(file.data(), 1, file.size(), f) != file.size()) {
      state.SkipWithError("cannot read the file back");
      if (f != nullptr) fclose(f);
      return;
    }
    fclose(f);
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void load_library(benchmark::State& state) {
  BenchDir dir;
  Bytes payload = payload_for(state);
  const std::string target = dir.at("data.crc");
  if (!durable_write(target, dir.at("data.crc.new"), stored_form(payload))) {
    state.SkipWithError("cannot write in the temporary directory");
    return;
  }
  const auto length = static_cast<int32_t>(payload.size());
  for (auto _ : state) {
    if (file_load_data_crc(target.c_str(), payload.data(), length) != CRC_FILE_OK) {
      state.SkipWithError("file_load_data_crc failed");
      return;
    }
    benchmark::DoNotOptimize(payload.data());
  }
  state.SetBytesProcessed(state.iterations() * (length + 2));
}

void payload_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {64, 4096, 65536}) b->Arg(n);
}

const bool registered = [] {
  const std::string root = temporary_root();
  benchmark::AddCustomContext("crc_file_dir", root + " (" + file_system_of(root) + ")");
  benchmark::RegisterBenchmark("file_save/durable_floor", save_durable_floor)->Apply(payload_sizes);
  benchmark::RegisterBenchmark("file_save/file_save_data_crc", save_library)->Apply(payload_sizes);
  benchmark::RegisterBenchmark("file_load/fread_floor", load_fread_floor)->Apply(payload_sizes);
  benchmark::RegisterBenchmark("file_load/file_load_data_crc", load_library)->Apply(payload_sizes);
  return true;
}();

}  // namespace
