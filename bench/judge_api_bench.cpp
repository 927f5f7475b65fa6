// libvellora-judge from threads (tools/api): judge_api_threads/<n>/<size>
// judges the same 64 texts of GBK prose (about size bytes) from n threads at once, the files
// shared out among them, as wall time for all 64; one thread is the
// reference. The library keeps each thread's decoders apart, so n threads
// should go near n times as fast as one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench.h"
#include "tools/api/vellora_judge.h"

namespace {

constexpr int kFiles = 64;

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

void judge_threads(benchmark::State& state, int threads) {
  const std::string text = gbk_text(static_cast<size_t>(state.range(0)));
  if (text.empty()) return state.SkipWithError("cannot read the GBK sample");
  if (threads == 1) vellora::bench::mark_reference(state);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto share = [&](int from) {
    vellora_verdict verdict{};
    for (int i = from; i < kFiles; i += threads) {
      vellora_judge(bytes, text.size(), 0, &verdict);
      benchmark::DoNotOptimize(verdict);
    }
  };
  // The threads live through the run, as a program's workers do: each
  // opens its decoders once. Two barriers bound each round.
  std::barrier round(threads);
  std::atomic<bool> over{false};
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (;;) {
        round.arrive_and_wait();
        if (over.load()) return;
        share(t);
        round.arrive_and_wait();
      }
    });
  }
  share(0);  // the first round, untimed, opens the decoders of this thread
  for (auto _ : state) {
    round.arrive_and_wait();
    share(0);
    round.arrive_and_wait();
  }
  over.store(true);
  round.arrive_and_wait();
  for (auto& thread : pool) thread.join();
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(text.size()));
}

const bool registered = [] {
  for (int threads : {1, 2, 4, 8}) {
    const std::string name = "judge_api_threads/" + std::to_string(threads);
    for (int64_t size : {2048, 64 << 10}) {
      benchmark::RegisterBenchmark(name.c_str(), judge_threads, threads)
          ->Arg(size)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
