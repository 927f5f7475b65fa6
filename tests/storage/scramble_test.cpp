/*
 * Pins down data_encode and data_decode by their visible results, against a keystream worked out
 * here independently. Together the tests fix an output byte as the keystream byte XOR the
 * complement of the input byte with its bits permuted, and decode as the inverse under the same
 * key. encoded and decoded take their buffer by value and return the changed copy, so one plain
 * input serves several comparisons; tests of partial lengths call the in-place functions directly.
 * The last test compares with literal bytes, which a matching change to both directions cannot
 * slip past.
 */
#include "storage/scramble.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The keystream as documented: the state starts at the key (0 means the
// default key), advances x*214013+2531011 before each byte, and byte i is
// bits 16..23 of the state after i+1 steps.
Bytes keystream(int32_t key, size_t n) {
  // Unsigned, so that the steps wrap modulo 2^32; signed overflow would be undefined.
  uint32_t x = static_cast<uint32_t>(key != 0 ? key : DATA_DEFAULT_KEY);
  Bytes out(n);
  for (uint8_t& k : out) {
    x = x * 214013u + 2531011u;
    // For key 1 the first state is 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41, the first
    // byte.
    k = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

Bytes sample(size_t n) {
  Bytes b(n);
  // 131 is odd, so 256 bytes in a row are all different: 7, 138, 13 and so on.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
  return b;
}

Bytes encoded(Bytes b, int32_t key) {
  data_encode(b.data(), static_cast<int32_t>(b.size()), key);
  return b;
}

Bytes decoded(Bytes b, int32_t key) {
  data_decode(b.data(), static_cast<int32_t>(b.size()), key);
  return b;
}

const int32_t kKeys[] = {0, 1, 12345, 0x12345678, -1, -987654, INT32_MIN, INT32_MAX,
                         DATA_DEFAULT_KEY, 0x01000000};
const size_t kLengths[] = {1, 2, 7, 100, 4096};

TEST(Scrambler, DecodeUndoesEncodeAndEncodeUndoesDecode) {
  for (int32_t key : kKeys) {
    for (size_t n : kLengths) {
      const Bytes plain = sample(n);
      // True of this sample and these keys, not in general: under some other key a single byte can
      // map to itself.
      EXPECT_NE(encoded(plain, key), plain) << "key " << key << " length " << n;
      EXPECT_EQ(decoded(encoded(plain, key), key), plain) << "key " << key << " length " << n;
      EXPECT_EQ(encoded(decoded(plain, key), key), plain) << "key " << key << " length " << n;
    }
  }
}

TEST(Scrambler, KeyZeroIsTheDefaultKey) {
  static_assert(DATA_DEFAULT_KEY != 0);
  const Bytes plain = sample(1000);
  EXPECT_EQ(encoded(plain, 0), encoded(plain, DATA_DEFAULT_KEY));
  EXPECT_EQ(decoded(plain, 0), decoded(plain, DATA_DEFAULT_KEY));
}

TEST(Scrambler, OnesGiveTheKeystreamAndZerosItsComplement) {
  for (int32_t key : kKeys) {
    const Bytes stream = keystream(key, 600);
    Bytes complement = stream;
    for (uint8_t& b : complement) b = static_cast<uint8_t>(~b);
    // Permuting the bits of 0xFF changes nothing and its complement is 0, which leaves the bare
    // keystream; 0x00 becomes 0xFF and flips it.
    EXPECT_EQ(encoded(Bytes(600, 0xFF), key), stream) << "key " << key;
    EXPECT_EQ(encoded(Bytes(600, 0x00), key), complement) << "key " << key;
  }
}

TEST(Scrambler, EachByteIsABitPermutationThenComplementThenKeystream) {
  const int32_t key = 0x2468ACE0;
  const uint8_t k = keystream(key, 1)[0];
  unsigned targets = 0;
  for (unsigned j = 0; j < 8; ++j) {
    Bytes one{static_cast<uint8_t>(1u << j)};
    // Undoes the XOR and the complement, leaving the permuted bit. The cast drops the high bits
    // that ~ sets on the promoted int, which popcount would count.
    const unsigned moved = static_cast<uint8_t>(~(encoded(one, key)[0] ^ k));
    ASSERT_EQ(std::popcount(moved), 1) << "bit " << j;
    targets |= moved;
  }
  EXPECT_EQ(targets, 0xFFu);  // eight distinct target positions
}

TEST(Scrambler, KeysEqualInTheirLow24BitsScrambleAlike) {
  // Carries in the multiply and add only move upwards, so bits 24..31 of the key never reach bits
  // 16..23 of a state.
  const std::pair<int32_t, int32_t> pairs[] = {
      {0x12345678, static_cast<int32_t>(0xAB345678u)},
      {0x00000001, 0x7F000001},
      {-1, 0x00FFFFFF},
  };
  const Bytes plain = sample(777);
  for (auto [a, b] : pairs) EXPECT_EQ(encoded(plain, a), encoded(plain, b)) << a << " vs " << b;
}

TEST(Scrambler, KeyWithZeroLow24BitsIsUsedAsItComes) {
  // Not replaced by the default key: it runs the generator from state 0.
  const Bytes plain = sample(300);
  EXPECT_EQ(encoded(Bytes(300, 0xFF), 0x01000000), keystream(0x01000000, 300));
  EXPECT_EQ(encoded(plain, 0x01000000), encoded(plain, INT32_MIN));
  EXPECT_NE(encoded(plain, 0x01000000), encoded(plain, 0));
}

TEST(Scrambler, OutputByteDependsOnlyOnItsInputByteKeyAndIndex) {
  const Bytes plain = sample(64);
  const Bytes base = encoded(plain, 99);
  // Steps of 9 reach 0, 9, 18 and so on up to 63: each remainder modulo 8 once, and both ends.
  for (size_t i = 0; i < plain.size(); i += 9) {
    Bytes changed = plain;
    changed[i] ^= 0x5A;
    Bytes out = encoded(changed, 99);
    EXPECT_NE(out[i], base[i]);
    out[i] = base[i];
    EXPECT_EQ(out, base) << "index " << i;
  }
  // Equal bytes come out as the keystream XOR one fixed byte.
  const Bytes same = encoded(Bytes(50, 0x3C), 99);
  const Bytes stream = keystream(99, 50);
  for (size_t i = 1; i < same.size(); ++i) EXPECT_EQ(same[i] ^ stream[i], same[0] ^ stream[0]);
}

TEST(Scrambler, APrefixScramblesLikeThePrefixOfTheWhole) {
  const Bytes whole = encoded(sample(500), 4242);
  for (size_t m : {1u, 2u, 255u, 499u}) {
    Bytes b = sample(500);
    data_encode(b.data(), static_cast<int32_t>(m), 4242);
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + static_cast<ptrdiff_t>(m), whole.begin())) << m;
  }
}

TEST(Scrambler, KeystreamRestartsWithEveryCall) {
  const Bytes plain = sample(200);
  Bytes halves = plain;
  data_encode(halves.data(), 100, 7);
  data_encode(halves.data() + 100, 100, 7);
  const Bytes first = encoded(Bytes(plain.begin(), plain.begin() + 100), 7);
  const Bytes second = encoded(Bytes(plain.begin() + 100, plain.end()), 7);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), halves.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), halves.begin() + 100));
  // The second half was scrambled from keystream byte 0 again, not from byte 100.
  EXPECT_NE(halves, encoded(plain, 7));
}

TEST(Scrambler, TouchesNothingFromLengthOnwardsNorForLengthZeroOrNegative) {
  for (int32_t length : {0, -1, -4096, INT32_MIN, 10, 63}) {
    Bytes b = sample(64);
    const Bytes before = b;
    EXPECT_EQ(data_encode(b.data(), length, 5), 0);
    EXPECT_EQ(data_decode(b.data(), length, 5), 0);
    EXPECT_EQ(b, before) << "length " << length;  // decode undid encode inside
    // Encoded once more without the decode, which could hide a stray write past length by
    // reversing it.
    data_encode(b.data(), length, 5);
    const size_t untouched_from = length > 0 ? static_cast<size_t>(length) : 0;
    EXPECT_TRUE(std::equal(b.begin() + static_cast<ptrdiff_t>(untouched_from), b.end(),
                           before.begin() + static_cast<ptrdiff_t>(untouched_from)))
        << "length " << length;
    if (length <= 0) {
      EXPECT_EQ(b, before);
    }
  }
  EXPECT_EQ(data_encode(nullptr, 0, 1), 0);
  EXPECT_EQ(data_decode(nullptr, -5, 1), 0);
}

TEST(Scrambler, StoredFormIsStable) {
  // Any change here breaks every CRC data file already on a device.
  Bytes text = {'V', 'e', 'l', 'l', 'o', 'r', 'a', 0x00, 0xFF, 0x80};
  // The 0xFF at index 8 comes out as the keystream byte itself, 0x49, and the equal letters at 2
  // and 3 come out different, as 0x31 and 0x9D.
  EXPECT_EQ(encoded(text, 0x12345678),
            (Bytes{0x98, 0x22, 0x31, 0x9D, 0x8E, 0x24, 0xAC, 0xFB, 0x49, 0xC2}));
}

}  // namespace
