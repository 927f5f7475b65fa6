// What bytes look like before any scorer judges them: zero bytes and other
// bytes that text does not hold, the first byte above 0x7F, and whether
// they read as UTF-16 text in either byte order. The weak-verdict flags and
// the deeper look stand on it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vellora::tool {

struct Facts {
  size_t size;
  size_t zeros;
  size_t non_text;    // 0x01-0x07, 0x0E-0x1A, 0x1C-0x1F, 0x7F: bytes text does not hold
  size_t first_high;  // offset of the first byte above 0x7F, or size for none
};

Facts facts_of(const uint8_t* bytes, size_t size);

// The offset of the first byte above 0x7F, or size: Facts's first_high
// alone, eight bytes at a time.
size_t first_high(const uint8_t* bytes, size_t size);

enum class Order { little, big, unclear };

struct Utf16 {
  bool text;    // a byte order reads as text: few units that no text holds
  Order order;  // the order that reads as text, when the two differ enough
};

// bytes taken as UTF-16 code units from the first byte, at most the first
// 512 (a last odd byte is left out). Text puts an ASCII character's zero
// byte in the high half and spreads Chinese over a few blocks; read in the
// wrong order, the same bytes give U+xx00 units and scattered code points.
Utf16 utf16_reading(const uint8_t* bytes, size_t size);

// Zero bytes, or more than one byte in 20 that text does not hold: binary,
// or UTF-16.
bool holds_non_text(const Facts& facts);

// Not text at all: it holds what text does not, and no UTF-16 reading
// makes text of it.
bool looks_binary(const Facts& facts, const Utf16& utf16);

}  // namespace vellora::tool
