#include "tools/judge/facts.h"

#include <string.h>

namespace vellora::tool {

size_t first_high(const uint8_t* bytes, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    memcpy(&word, bytes + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < size && bytes[i] < 0x80) ++i;
  return i;
}

namespace {

// What a code unit is to the reading: usual in text, something no text
// holds, or neither.
enum UnitKind : uint8_t { kNeither, kUsual, kJunk };

// For units U+0000 to U+00FF, by their low byte: ASCII text and Latin-1
// letters are usual; NUL, the C0 controls but tab, line feed, form feed,
// carriage return and escape, DEL and the C1 controls are junk.
constexpr UnitKind latin1_kind(uint8_t low) {
  if (low == 0x09 || low == 0x0A || low == 0x0D) return kUsual;
  if (low == 0x0C || low == 0x1B) return kNeither;
  if (low < 0x20) return kJunk;
  if (low < 0x7F) return kUsual;
  if (low < 0xA0) return kJunk;
  return kUsual;
}

// For every other unit, by its high byte: the low bytes that make it usual,
// from first to last (none where first > last). The blocks are those of
// Chinese text and the text around it: Latin, Greek and Cyrillic,
// punctuation and symbols, box drawing, CJK symbols and kana, CJK
// ideographs (with extension A), Hangul, compatibility ideographs and
// full-width forms. About three units in five of random bytes fall here,
// and nearly all of real text's. A low byte of 0 is never usual: U+xx00 is
// what ASCII read in the wrong byte order gives.
struct Range {
  uint8_t first;
  uint8_t last;
};

constexpr Range usual_range(int high) {
  if (high >= 0x01 && high <= 0x04) return {0x01, 0xFF};
  if (high == 0x05) return {0x01, 0x2F};
  if (high >= 0x20 && high <= 0x26) return {0x01, 0xFF};
  if (high == 0x27) return {0x01, 0xBF};
  if (high >= 0x30 && high <= 0x4C) return {0x01, 0xFF};
  if (high == 0x4D) return {0x01, 0xBF};
  if (high >= 0x4E && high <= 0x9F) return {0x01, 0xFF};
  if (high >= 0xAC && high <= 0xD6) return {0x01, 0xFF};
  if (high == 0xD7) return {0x01, 0xA3};
  if (high == 0xF9 || high == 0xFA) return {0x01, 0xFF};
  if (high == 0xFF) return {0x01, 0xEF};
  return {0xFF, 0x00};
}

struct Tables {
  UnitKind latin1[256];
  Range usual[256];
};

constexpr Tables make_tables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    t.latin1[i] = latin1_kind(static_cast<uint8_t>(i));
    t.usual[i] = usual_range(i);
  }
  return t;
}

constexpr Tables kTables = make_tables();

struct UnitCounts {
  size_t usual;
  size_t junk;
};

UnitCounts count_units(const uint8_t* bytes, size_t units, bool big) {
  const size_t high_at = big ? 0 : 1;
  UnitCounts reading{0, 0};
  for (size_t i = 0; i < units; ++i) {
    const uint8_t high = bytes[2 * i + high_at];
    const uint8_t low = bytes[2 * i + 1 - high_at];
    if (high == 0) {
      const UnitKind kind = kTables.latin1[low];
      reading.usual += kind == kUsual;
      reading.junk += kind == kJunk;
    } else if (high >= 0xD8 && high <= 0xDF) {
      // A high surrogate with a low one after it is a character beyond the
      // BMP, neither usual nor junk; a surrogate out of its pair is junk.
      const bool paired = high <= 0xDB && i + 1 < units &&
                          (bytes[2 * i + 2 + high_at] & 0xFC) == 0xDC;
      if (paired) {
        ++i;
      } else {
        ++reading.junk;
      }
    } else {
      const Range range = kTables.usual[high];
      reading.usual += low >= range.first && low <= range.last;
      reading.junk += high == 0xFF && low >= 0xFE;
    }
  }
  return reading;
}

}  // namespace

Facts facts_of(const uint8_t* bytes, size_t size) {
  Facts facts{size, 0, 0, first_high(bytes, size)};
  // Bytes that text does not hold are those below 0x20 less the zeros,
  // backspace (overstrike in formatted manual pages), tab, line feed,
  // vertical tab, form feed, carriage return and escape (terminal colours),
  // plus DEL. Each count is
  // a plain comparison summed in 8-bit lanes, 255 bytes at a time, which
  // the compiler turns into vector code.
  for (size_t start = 0; start < size; start += 255) {
    const size_t end = size - start < 255 ? size : start + 255;
    uint8_t zeros = 0;
    uint8_t below_space = 0;
    uint8_t text_controls = 0;
    uint8_t escapes = 0;
    uint8_t deletes = 0;
    for (size_t i = start; i < end; ++i) {
      const uint8_t byte = bytes[i];
      zeros = static_cast<uint8_t>(zeros + (byte == 0));
      below_space = static_cast<uint8_t>(below_space + (byte < 0x20));
      text_controls =
          static_cast<uint8_t>(text_controls + (static_cast<uint8_t>(byte - 0x08) < 6));
      escapes = static_cast<uint8_t>(escapes + (byte == 0x1B));
      deletes = static_cast<uint8_t>(deletes + (byte == 0x7F));
    }
    facts.zeros += zeros;
    facts.non_text += static_cast<size_t>(below_space - zeros - text_controls - escapes + deletes);
  }
  return facts;
}

Utf16 utf16_reading(const uint8_t* bytes, size_t size) {
  // 512 units tell the order as well as more would, at a quarter of the
  // cost of a whole sample's.
  const size_t units = size / 2 < 512 ? size / 2 : 512;
  if (units == 0) return {false, Order::unclear};
  const UnitCounts little = count_units(bytes, units, false);
  const UnitCounts big = count_units(bytes, units, true);
  // Text: at most one unit in 20 that no text holds, and three in four usual.
  const auto is_text = [units](const UnitCounts& r) {
    return r.junk * 20 <= units && r.usual * 4 >= units * 3;
  };
  const bool little_text = is_text(little);
  const bool big_text = is_text(big);
  Utf16 reading{little_text || big_text, Order::unclear};
  // One order tells when it reads as text and has clearly more usual units:
  // a fifth of all units more, or twice as many.
  const auto clearly_more = [units](size_t a, size_t b) {
    return a > b && ((a - b) * 5 >= units || a >= 2 * b + 4);
  };
  if (little_text && clearly_more(little.usual, big.usual)) reading.order = Order::little;
  if (big_text && clearly_more(big.usual, little.usual)) reading.order = Order::big;
  return reading;
}

bool holds_non_text(const Facts& facts) {
  return facts.zeros > 0 || facts.non_text * 20 > facts.size;
}

bool looks_binary(const Facts& facts, const Utf16& utf16) {
  return holds_non_text(facts) && !utf16.text;
}

}  // namespace vellora::tool
