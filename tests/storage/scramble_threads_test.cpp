// The scrambler's first calls in a process, made from many threads at once:
// each chooses its path, and every result is the per-byte loop's.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "storage/scramble.h"
#include "tests/storage/references.h"
#include "tests/support/bytes.h"

namespace {

using vellora_test::Bytes;
using vellora_test::random_bytes;
using vellora_test::scramble_reference;

// Run first in its own process (ctest runs each test alone), so the threads
// race on the choice of path.
TEST(ScrambleDispatch, FirstCallsFromManyThreadsAgree) {
  const Bytes input = random_bytes(5000, 7);
  const Bytes expected = scramble_reference(input, 42, true);
  std::vector<Bytes> results(8, input);
  std::vector<std::thread> threads;
  for (Bytes& r : results) {
    threads.emplace_back([&r] { data_encode(r.data(), static_cast<int32_t>(r.size()), 42); });
  }
  for (std::thread& t : threads) t.join();
  for (const Bytes& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
