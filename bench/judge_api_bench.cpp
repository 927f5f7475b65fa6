// libvellora-judge from threads (tools/api): judge_api_threads/<n>/<size>
// judges GBK prose of about size bytes from n threads at once; one thread
// is the reference. The library keeps each thread's decoders apart, so n
// threads should go near n times as fast as one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench.h"
#include "tools/api/vellora_judge.h"

namespace {

// The GBK sample's prose, repeated to size bytes (cut on a line's end).
std::string gbk_text(size_t size) {
  std::string passage;
  if (FILE* file = fopen(VELLORA_SAMPLES "/gbk.txt", "rb")) {
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) passage.append(chunk, n);
    fclose(file);
  }
  std::string text;
  while (!passage.empty() && text.size() + passage.size() <= size) text += passage;
  return text;
}

// One call a file; Google Benchmark's threads each run the loop at once,
// and with real time the figure is the wall time over the calls of all.
void judge_threads(benchmark::State& state) {
  const std::string text = gbk_text(static_cast<size_t>(state.range(0)));
  if (text.empty()) return state.SkipWithError("cannot read the GBK sample");
  if (state.threads() == 1) vellora::bench::mark_reference(state);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  vellora_verdict verdict{};
  vellora_judge(bytes, text.size(), 0, &verdict);  // this thread's decoders, opened untimed
  for (auto _ : state) {
    vellora_judge(bytes, text.size(), 0, &verdict);
    benchmark::DoNotOptimize(verdict);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

const bool registered = [] {
  for (int threads : {1, 2, 4, 8}) {
    const std::string name = "judge_api_threads/" + std::to_string(threads);
    for (int64_t size : {2048, 64 << 10}) {
      benchmark::RegisterBenchmark(name.c_str(), judge_threads)
          ->Arg(size)
          ->Threads(threads)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
