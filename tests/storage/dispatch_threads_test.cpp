// The scrambler's and the CRC-16's first calls in a process, made from many
// threads at once: each chooses its path, and every result is the per-byte
// loop's. Each test works in a forked child of a process that never chose
// a path (this file is part of vellora_first_build_threads_tests, whose own
// process asks nothing), so the threads race on the choice however the
// tests are run.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "base/cpu_features.h"
#include "storage/crc16.h"
#include "storage/scramble.h"
#include "tests/storage/references.h"
#include "tests/support/bytes.h"
#include "tests/support/child.h"

namespace {

using vellora_test::Bytes;
using vellora_test::crc16_reference;
using vellora_test::in_child;
using vellora_test::random_bytes;
using vellora_test::scramble_reference;

constexpr int kThreads = 16;

// call(t) on kThreads threads released together, in a process where no path
// was chosen yet: choosing asks the processor, which nothing did.
void first_calls_at_once(const std::function<void(int)>& call) {
  ASSERT_EQ(vellora::cpu_feature_reads(), 0u) << "a path was chosen before the threads";
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      call(t);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST(ScrambleDispatch, FirstCallsFromManyThreadsAgree) {
  const Bytes input = random_bytes(5000, 7);
  const Bytes expected = scramble_reference(input, 42, true);
  EXPECT_EQ(in_child([&] {
              std::vector<Bytes> results(kThreads, input);
              first_calls_at_once([&](int t) {
                Bytes& r = results[static_cast<size_t>(t)];
                data_encode(r.data(), static_cast<int32_t>(r.size()), 42);
              });
              for (const Bytes& r : results) EXPECT_EQ(r, expected);
            }),
            0);
}

TEST(Crc16Dispatch, FirstCallsFromManyThreadsAgree) {
  const Bytes input = random_bytes(5000, 7);
  const int32_t expected =
      static_cast<uint16_t>(~crc16_reference(0xFFFF, input.data(), input.size()));
  EXPECT_EQ(in_child([&] {
              std::vector<int32_t> results(kThreads, -1);
              first_calls_at_once([&](int t) {
                results[static_cast<size_t>(t)] =
                    crc16_get_value(input.data(), static_cast<int32_t>(input.size()));
              });
              for (int32_t r : results) EXPECT_EQ(r, expected);
            }),
            0);
}

}  // namespace
