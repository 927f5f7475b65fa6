// The CRC-16's first calls in a process, made from many threads at once:
// each chooses its path, and every result is the table loop's.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "storage/crc16.h"
#include "tests/storage/references.h"
#include "tests/support/bytes.h"

namespace {

using vellora_test::Bytes;
using vellora_test::crc16_reference;
using vellora_test::random_bytes;

// Run first in its own process (ctest runs each test alone), so the threads
// race on the choice of path.
TEST(Crc16Dispatch, FirstCallsFromManyThreadsAgree) {
  const Bytes input = random_bytes(5000, 7);
  const int32_t expected =
      static_cast<uint16_t>(~crc16_reference(0xFFFF, input.data(), input.size()));
  std::vector<int32_t> results(8, -1);
  std::vector<std::thread> threads;
  for (int32_t& r : results) {
    threads.emplace_back(
        [&r, &input] { r = crc16_get_value(input.data(), static_cast<int32_t>(input.size())); });
  }
  for (std::thread& t : threads) t.join();
  for (int32_t r : results) EXPECT_EQ(r, expected);
}

}  // namespace
