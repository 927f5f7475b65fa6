// The deeper look's speed in each size band of the accuracy benchmark's
// corpus, beside uchardet and wc -l on the same files in the same run: as
// bench/accuracy measures it, processor time per file of the processes
// (user and system), one thread, a thousand files a process.
//  - tool_deep_band/<variant>/<band>: the corpus's cuts of 64, 300, 2048
//    and 8192 bytes, and whole documents (band 0);
//  - tool_deep_snippets/<variant>/<band>: its snippets of 5-19, 20-59,
//    60-119 and 120-300 bytes (the band's last size).
// Variants: vellora_deep (`vellora detect --deep --json -j 1`), uchardet,
// wc_l. From 2 KiB up uchardet is the reference (the goal is a speed of
// 5x uchardet's); below, wc -l is (the goal: within 1.2x of its time).
// The corpus is what scripts/accuracy builds in build/accuracy (or where
// VELLORA_ACCURACY_CORPUS says); without it the rows say they are skipped.
// Each band takes every file where it has up to kMostFiles, else an even
// spread of that many.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

constexpr size_t kBatch = 1000;
constexpr size_t kMostFiles = 4000;

std::string corpus_root() {
  const char* given = getenv("VELLORA_ACCURACY_CORPUS");
  return given != nullptr && *given != 0 ? given : VELLORA_ACCURACY_CORPUS;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The files of one band (part: "corpus" or "snippets"; band: its folder's
// name in each kind's folder), spread evenly down to kMostFiles.
std::vector<std::string> band_files(const std::string& part, const std::string& band) {
  std::vector<std::string> all;
  const std::string root = corpus_root() + "/" + part;
  for (const std::string& kind : entries(root)) {
    const std::string dir = root + "/" + kind + "/" + band;
    for (const std::string& name : entries(dir)) all.push_back(dir + "/" + name);
  }
  if (all.size() <= kMostFiles) return all;
  std::vector<std::string> spread;
  for (size_t i = 0; i < kMostFiles; ++i) spread.push_back(all[i * all.size() / kMostFiles]);
  return spread;
}

double children_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs command + files[from, to) with its output dropped; false where it
// could not start or was killed (a nonzero exit is an answer here: uchardet
// and wc -l give one for a file they could not read).
bool run(const std::vector<std::string>& command, const std::vector<std::string>& files,
         size_t from, size_t to) {
  std::vector<std::string> args = command;
  args.insert(args.end(), files.begin() + static_cast<std::ptrdiff_t>(from),
              files.begin() + static_cast<std::ptrdiff_t>(to));
  return vellora::bench::run_quietly(args) >= 0;
}

struct Band {
  const char* part;    // the corpus's folder
  const char* folder;  // the band's folder in each kind's
  int64_t argument;    // the band in the row's name
  bool from_2k;        // uchardet is the reference, else wc -l
};

void judge_band(benchmark::State& state, const Band& band, const std::vector<std::string>& command,
                bool reference) {
  if (reference) vellora::bench::mark_reference(state);
  if (access(command[0].c_str(), X_OK) != 0) {
    return state.SkipWithError((command[0] + " is not installed").c_str());
  }
  const std::vector<std::string> files = band_files(band.part, band.folder);
  if (files.empty()) return state.SkipWithError("no accuracy corpus: run scripts/accuracy");
  for (auto _ : state) {
    const double before = children_seconds();
    for (size_t from = 0; from < files.size(); from += kBatch) {
      if (!run(command, files, from, std::min(files.size(), from + kBatch))) {
        return state.SkipWithError((command[0] + " failed").c_str());
      }
    }
    // The figure is processor time a file.
    state.SetIterationTime((children_seconds() - before) / static_cast<double>(files.size()));
  }
  state.counters["files"] = static_cast<double>(files.size());
}

const Band kBands[] = {
    {"corpus", "64", 64, false},          {"corpus", "300", 300, false},
    {"corpus", "2048", 2048, true},       {"corpus", "8192", 8192, true},
    {"corpus", "whole", 0, true},         {"snippets", "5-19", 19, false},
    {"snippets", "20-59", 59, false},     {"snippets", "60-119", 119, false},
    {"snippets", "120-300", 300, false},
};

const bool registered = [] {
  for (const Band& band : kBands) {
    const std::string family =
        std::string(band.part) == "corpus" ? "tool_deep_band/" : "tool_deep_snippets/";
    const struct {
      const char* variant;
      std::vector<std::string> command;
      bool reference;
    } variants[] = {
        {"vellora_deep", {VELLORA_TOOL, "detect", "--deep", "--json", "-j", "1"}, false},
        {"uchardet", {"/usr/bin/uchardet"}, band.from_2k},
        {"wc_l", {"/usr/bin/wc", "-l"}, !band.from_2k},
    };
    for (const auto& v : variants) {
      const std::vector<std::string> command = v.command;
      const bool reference = v.reference;
      benchmark::RegisterBenchmark((family + v.variant).c_str(),
                                   [band, command, reference](benchmark::State& state) {
                                     if (command[0].empty()) {
                                       return state.SkipWithError("the tool is not built");
                                     }
                                     judge_band(state, band, command, reference);
                                   })
          ->Arg(band.argument)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  return true;
}();

}  // namespace
