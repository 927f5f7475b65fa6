/*
 * Builds byte vectors for tests, with the same arguments giving the same bytes on each run.
 */
#include "tests/support/bytes.h"

#include <random>
#include <sstream>
#include <string>

namespace vellora_test {

Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

Bytes repeat(const Bytes& unit, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Bytes pattern(size_t n, unsigned seed) {
  Bytes b(n);
  // Wraps modulo 256. Neighbours differ by 151, so seed 1 gives 32, 183, 78, and the run repeats
  // after 256 bytes.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 151 + seed * 29 + 3);
  return b;
}

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  // Keeps the low 8 bits of each 32-bit draw.
  for (uint8_t& byte : b) byte = static_cast<uint8_t>(gen());
  return b;
}

}  // namespace vellora_test
