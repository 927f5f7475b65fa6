// CRC-16/X-25 per buffer size: the byte-wise table loop (the reference),
// Boost.CRC, each implementation of the library forced, the exported function
// as it dispatches, and memcpy of the same bytes as the floor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench.h"
#include "storage/crc16.h"
#include "storage/crc16_paths.h"

#if VELLORA_BENCH_BOOST_CRC
#include <boost/crc.hpp>
#endif

namespace {

using vellora::crc16::Path;

std::vector<uint8_t> buffer_for(const benchmark::State& state) {
  std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  return buffer;
}

// The definition, one table lookup per byte, each waiting on the one before.
uint16_t byte_table(const uint8_t* bytes, size_t length) {
  unsigned r = 0xFFFF;
  for (size_t i = 0; i < length; ++i) r = CRC16_TABLE[(r ^ bytes[i]) & 0xFFu] ^ (r >> 8);
  return static_cast<uint16_t>(~r);
}

template <typename Crc>
void run(benchmark::State& state, Crc crc) {
  const std::vector<uint8_t> buffer = buffer_for(state);
  if (crc(buffer.data(), buffer.size()) != byte_table(buffer.data(), buffer.size())) {
    state.SkipWithError("gives another checksum than the byte-wise loop");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.data());
    uint16_t c = crc(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void boost_crc(benchmark::State& state) {
#if VELLORA_BENCH_BOOST_CRC
  run(state, [](const uint8_t* bytes, size_t length) {
    boost::crc_optimal<16, 0x1021, 0xFFFF, 0xFFFF, true, true> crc;
    crc.process_bytes(bytes, length);
    return static_cast<uint16_t>(crc.checksum());
  });
#else
  state.SkipWithError("Boost.CRC not found when the benchmarks were built (Debian libboost-dev)");
#endif
}

const bool registered = [] {
  using vellora::bench::buffer_sizes;
  benchmark::RegisterBenchmark("crc16/byte_table", [](benchmark::State& state) {
    vellora::bench::mark_reference(state);
    run(state, byte_table);
  })->Apply(buffer_sizes);
  benchmark::RegisterBenchmark("crc16/boost_crc", boost_crc)->Apply(buffer_sizes);
  for (const Path& path : vellora::crc16::compiled_paths()) {
    benchmark::RegisterBenchmark(
        ("crc16/" + std::string(path.name)).c_str(),
        [&path](benchmark::State& state) {
          if (!path.supported()) {
            state.SkipWithError("not supported by this processor");
            return;
          }
          run(state, [&path](const uint8_t* bytes, size_t length) {
            return static_cast<uint16_t>(~path.update(0xFFFF, bytes, length));
          });
        })
        ->Apply(buffer_sizes);
  }
  benchmark::RegisterBenchmark("crc16/dispatched", [](benchmark::State& state) {
    run(state, [](const uint8_t* bytes, size_t length) {
      return static_cast<uint16_t>(crc16_get_value(bytes, static_cast<int32_t>(length)));
    });
  })->Apply(buffer_sizes);
  benchmark::RegisterBenchmark("crc16/memcpy", vellora::bench::memcpy_floor)->Apply(buffer_sizes);
  return true;
}();

}  // namespace
