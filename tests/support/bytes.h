// Byte strings for tests: written as hex, repeated, joined, a fixed pattern,
// or random.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellora_test {

using Bytes = std::vector<uint8_t>;

// "81 40 7E" -> {0x81, 0x40, 0x7E}.
Bytes hex(std::string_view text);
Bytes repeat(const Bytes& unit, size_t times);
Bytes concat(const Bytes& a, const Bytes& b);
// n bytes that differ from their neighbours; seed gives another such run.
Bytes pattern(size_t n, unsigned seed = 1);
// n bytes from a Mersenne twister seeded with seed: the same on every run.
Bytes random_bytes(size_t n, uint32_t seed);

}  // namespace vellora_test
