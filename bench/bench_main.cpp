// The driver of every benchmark of the library: Google Benchmark, plus a
// table at the end of each figure against its family's reference, all
// measured in the same run.
//
// Conventions for a benchmark added to this binary:
//  - Register it as "<family>/<variant>" with its size (or other parameter)
//    as the argument, so that it reports as e.g. "data_encode/avx2/65536".
//    Runs with the same family and argument are compared with each other.
//  - Exactly one variant per family calls mark_reference(state) (bench.h).
//  - Call state.SetBytesProcessed() where a throughput means something.
//  - A variant this machine cannot run (a missing instruction set or peer
//    library) calls state.SkipWithError("why"): the table lists it as
//    skipped with that message, never leaves it out.
// Unless told otherwise, each benchmark runs 12 repetitions of at least
// 0.1 s, in random order among all the others (on a shared virtual machine
// a neighbour's burst then falls on a variant and on its reference alike,
// instead of on one family), and only the aggregates are shown. The table then gives the median wall
// time per call (wall clock, so that waiting for I/O counts), the median
// throughput, and the speed ratio: the reference's median time divided by
// this one's (above 1 is faster than the reference).
// Any Google Benchmark flag can be passed, e.g. --benchmark_filter=data_.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace {

struct Row {
  std::string name;     // family/variant/argument
  std::string variant;
  bool reference = false;
  std::string skipped;  // the reason, if the benchmark did not run
  double seconds = 0;   // median wall time per call
  double bytes_per_second = 0;
};

struct Family {
  std::string key;  // family/argument
  std::vector<Row> rows;
};

std::string format_time(double seconds) {
  struct Unit {
    double below, scale;
    const char* name;
  };
  const Unit units[] = {{1e-6, 1e9, "ns"}, {1e-3, 1e6, "us"}, {1, 1e3, "ms"}, {0, 1, "s"}};
  const Unit* unit = &units[3];
  for (const Unit& u : units) {
    if (seconds < u.below) {
      unit = &u;
      break;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.4g %s", seconds * unit->scale, unit->name);
  return text;
}

std::string format_rate(double bytes_per_second) {
  if (bytes_per_second <= 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.3g GiB/s", bytes_per_second / (1u << 30));
  return text;
}

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) record(run);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    print_table();
  }

 private:
  void record(const Run& run) {
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    if (!median && !single && !run.error_occurred) return;

    const std::string& function = run.run_name.function_name;
    const size_t slash = function.rfind('/');
    Row row;
    row.name = run.run_name.str();  // without the aggregate's suffix
    row.variant = slash == std::string::npos ? function : function.substr(slash + 1);
    const std::string key = (slash == std::string::npos ? std::string() : function.substr(0, slash)) +
                            "/" + run.run_name.args;
    Family& family = family_for(key);
    for (const Row& seen : family.rows) {
      if (seen.variant == row.variant) return;  // one line per variant, e.g. for repeated errors
    }
    if (run.error_occurred) {
      row.skipped = run.error_message;
    } else {
      row.reference = run.report_label == vellora::bench::kReference;
      row.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) row.bytes_per_second = rate->second.value;
    }
    family.rows.push_back(row);
  }

  Family& family_for(const std::string& key) {
    const auto found = index_.find(key);
    if (found != index_.end()) return families_[found->second];
    index_.emplace(key, families_.size());
    families_.push_back(Family{key, {}});
    return families_.back();
  }

  void print_table() const {
    if (families_.empty()) return;
    size_t width = 9;
    for (const Family& f : families_) {
      for (const Row& r : f.rows) width = std::max(width, r.name.size());
    }
    const int w = static_cast<int>(width);
    std::printf("\nMedians, and speed against each family's reference (its time / this time):\n");
    std::printf("%-*s  %12s  %14s  %s\n", w, "benchmark", "time", "throughput", "vs reference");
    for (const Family& f : families_) {
      const Row* reference = nullptr;
      for (const Row& r : f.rows) {
        if (r.reference) reference = &r;
      }
      for (const Row& r : f.rows) {
        if (!r.skipped.empty()) {
          std::printf("%-*s  skipped: %s\n", w, r.name.c_str(), r.skipped.c_str());
          continue;
        }
        std::string ratio = "(no reference)";
        if (r.reference) {
          ratio = "reference";
        } else if (reference != nullptr && r.seconds > 0) {
          char text[32];
          std::snprintf(text, sizeof text, "%.2fx", reference->seconds / r.seconds);
          ratio = text;
        }
        std::printf("%-*s  %12s  %14s  %s\n", w, r.name.c_str(), format_time(r.seconds).c_str(),
                    format_rate(r.bytes_per_second).c_str(), ratio.c_str());
      }
    }
    std::fflush(stdout);
  }

  std::vector<Family> families_;
  std::map<std::string, size_t> index_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], vellora::bench::kFirstCallChild) == 0) {
    return vellora::bench::first_call_child(argc, argv);
  }
  // Defaults first, so that flags given on the command line win.
  std::vector<char*> args = {argv[0]};
  char repetitions[] = "--benchmark_repetitions=12";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char min_time[] = "--benchmark_min_time=0.1";
  char aggregates[] = "--benchmark_display_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleaving, min_time, aggregates});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
