// Every implementation of the scrambler built for this processor gives the
// bytes of the plain per-byte loop: every length up to past a few blocks,
// unaligned starts, large buffers, every kind of key, both directions, and
// nothing touched outside the buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storage/scramble.h"
#include "storage/scramble_kernels.h"
#include "storage/scramble_paths.h"
#include "tests/storage/references.h"
#include "tests/support/bytes.h"

namespace vellora::scramble {
// Names the path in test listings.
void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }
}  // namespace vellora::scramble

namespace {

using vellora::scramble::compiled_paths;
using vellora::scramble::Kernel;
using vellora::scramble::Path;
using vellora_test::Bytes;
using vellora_test::random_bytes;
using vellora_test::scramble_reference;

// One of each kind: the default (0), small and large positive, negative,
// the extremes, and keys whose low 24 bits (all the keystream sees) are zero.
const int32_t kKeys[] = {0,  DATA_DEFAULT_KEY, 1,         0x12345678, INT32_MAX,
                         -1, -987654,          INT32_MIN, 0x01000000, 0x7F000000};

// Runs `kernel` on `input` placed at `offset` inside a larger buffer and
// checks the guard bytes on both sides are unchanged.
Bytes run_in_place(Kernel kernel, const Bytes& input, size_t offset, int32_t key) {
  constexpr size_t kGuard = 40;
  constexpr uint8_t kGuardByte = 0xA5;
  Bytes buffer(offset + input.size() + kGuard, kGuardByte);
  std::copy(input.begin(), input.end(), buffer.begin() + static_cast<ptrdiff_t>(offset));
  kernel(buffer.data() + offset, input.size(), vellora::scramble::first_state(key));
  for (size_t i = 0; i < offset; ++i) EXPECT_EQ(buffer[i], kGuardByte) << "before, at " << i;
  for (size_t i = offset + input.size(); i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], kGuardByte) << "after, at " << i - offset - input.size();
  }
  const auto begin = buffer.begin() + static_cast<ptrdiff_t>(offset);
  return Bytes(begin, begin + static_cast<ptrdiff_t>(input.size()));
}

class ScramblePath : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!GetParam().supported()) GTEST_SKIP() << GetParam().name << " is not supported here";
  }
};

TEST_P(ScramblePath, MatchesTheByteLoopAtEveryLengthAndOffset) {
  const Path& path = GetParam();
  for (size_t length = 0; length <= 1100; ++length) {
    const Bytes input = random_bytes(length, static_cast<uint32_t>(length));
    const int32_t key = kKeys[length % std::size(kKeys)];
    const Bytes encoded = scramble_reference(input, key, true);
    const Bytes decoded = scramble_reference(input, key, false);
    for (size_t offset = 0; offset < 8; ++offset) {
      ASSERT_EQ(run_in_place(path.encode, input, offset, key), encoded)
          << "encode, length " << length << ", offset " << offset << ", key " << key;
      ASSERT_EQ(run_in_place(path.decode, input, offset, key), decoded)
          << "decode, length " << length << ", offset " << offset << ", key " << key;
    }
  }
}

TEST_P(ScramblePath, MatchesTheByteLoopOnLargeBuffersForEveryKey) {
  const Path& path = GetParam();
  const Bytes input = random_bytes((1u << 20) + 13, 99);
  for (int32_t key : kKeys) {
    EXPECT_EQ(run_in_place(path.encode, input, 3, key), scramble_reference(input, key, true))
        << "encode, key " << key;
    EXPECT_EQ(run_in_place(path.decode, input, 5, key), scramble_reference(input, key, false))
        << "decode, key " << key;
  }
}

INSTANTIATE_TEST_SUITE_P(Compiled, ScramblePath, ::testing::ValuesIn(compiled_paths()),
                         [](const ::testing::TestParamInfo<Path>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
