// Shared pieces for the library's benchmarks; the conventions they follow
// are described at the top of bench_main.cpp.
#pragma once

#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <vector>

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

// Run as `vellora_bench --first-call-child ...`, the binary is the fresh
// process of one detection benchmark (detect_bench.cpp) instead.
inline constexpr const char* kFirstCallChild = "--first-call-child";
int first_call_child(int argc, char** argv);

}  // namespace vellora::bench
