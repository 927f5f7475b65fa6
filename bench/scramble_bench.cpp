// The scrambler, per direction and buffer size: the plain per-byte loop (the
// reference), each implementation of the library forced, the exported
// function as it dispatches, and memcpy of the same bytes as the floor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench.h"
#include "storage/scramble.h"
#include "storage/scramble_kernels.h"
#include "storage/scramble_paths.h"

namespace {

using vellora::scramble::Path;

// The key behind every scrambling row: run_kernel turns it into a generator state with
// first_state, while run_exported passes it on as it is.
constexpr int32_t kKey = 0x12345678;

// The definition, one byte after the other: every byte waits for the
// generator's multiply of the byte before.
void naive_encode(uint8_t* buffer, size_t length, uint32_t x) {
  for (size_t i = 0; i < length; ++i) {
    // The state wraps modulo 2^32, and the cast below keeps only its bits 16 to 23. From a state
    // of 0, x becomes 2531011 (0x269EC3), so the first mapped byte is XORed with 0x26.
    x = x * 214013u + 2531011u;
    buffer[i] = static_cast<uint8_t>(vellora::scramble::kEncodeMap[buffer[i]] ^ (x >> 16));
  }
}

void naive_decode(uint8_t* buffer, size_t length, uint32_t x) {
  for (size_t i = 0; i < length; ++i) {
    x = x * 214013u + 2531011u;
    // Encoding maps and then XORs, so decoding XORs first and maps last. The cast must come before
    // the lookup, since x >> 16 can reach 65535 and would index far beyond a byte's range.
    buffer[i] = vellora::scramble::kDecodeMap[static_cast<uint8_t>(buffer[i] ^ (x >> 16))];
  }
}

using Kernel = vellora::scramble::Kernel;
using Exported = int32_t (*)(uint8_t*, int32_t, int32_t);

std::vector<uint8_t> buffer_for(const benchmark::State& state) {
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
  // Gives 7, 138, 13 and so on; as 131 is odd, each run of 256 bytes holds every byte value once.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  return buffer;
}

void run_kernel(benchmark::State& state, Kernel kernel) {
  std::vector<uint8_t> buffer = buffer_for(state);
  const uint32_t start = vellora::scramble::first_state(kKey);
  for (auto _ : state) {
    // Works in place and is never refilled, so each pass takes the last one's output and no
    // copying is timed.
    kernel(buffer.data(), buffer.size(), start);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void run_exported(benchmark::State& state, Exported function) {
  std::vector<uint8_t> buffer = buffer_for(state);
  for (auto _ : state) {
    // The key goes in on each call, so any set-up the function does is timed, whereas run_kernel
    // derives its state before the loop.
    function(buffer.data(), static_cast<int32_t>(buffer.size()), kKey);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The member pointer picks the encode or decode kernel of each Path, so one function registers
// both directions.
void register_direction(const std::string& family, Kernel naive, Kernel Path::*kernel,
                        Exported exported) {
  using vellora::bench::buffer_sizes;
  benchmark::RegisterBenchmark((family + "/naive").c_str(), [naive](benchmark::State& state) {
    vellora::bench::mark_reference(state);
    run_kernel(state, naive);
  })->Apply(buffer_sizes);
  for (const Path& path : vellora::scramble::compiled_paths()) {
    // The lambda runs long after this loop and holds path by reference, so the list's elements
    // must outlive registration.
    benchmark::RegisterBenchmark((family + "/" + path.name).c_str(),
                                 [&path, kernel](benchmark::State& state) {
                                   // Asked when the row runs, so an unsupported path is reported
                                   // as skipped and its kernel is never entered.
                                   if (!path.supported()) {
                                     state.SkipWithError("not supported by this processor");
                                     return;
                                   }
                                   run_kernel(state, path.*kernel);
                                 })
        ->Apply(buffer_sizes);
  }
  benchmark::RegisterBenchmark((family + "/dispatched").c_str(),
                               [exported](benchmark::State& state) {
                                 run_exported(state, exported);
                               })
      ->Apply(buffer_sizes);
  benchmark::RegisterBenchmark((family + "/memcpy").c_str(), vellora::bench::memcpy_floor)
      ->Apply(buffer_sizes);
}

// Initialising this constant registers the rows during static initialisation; its value carries no
// information.
const bool registered = [] {
  register_direction("data_encode", naive_encode, &Path::encode, data_encode);
  register_direction("data_decode", naive_decode, &Path::decode, data_decode);
  return true;
}();

}  // namespace
