// UTF-16 and UTF-32 without a byte-order mark: their readings from the
// input's first byte, and the answers they give. Each returns false and
// leaves the answer alone where the bytes do not read as that form.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/judge/deep/candidate.h"

namespace vellora::tool::deeper {

// UTF-16's two readings of bytes[0, size), from the first byte: little-
// endian in out[0], big-endian in out[1].
void read_utf16(const uint8_t* bytes, size_t size, bool more_follows, Candidate out[2]);

// The better of the two byte orders, where one reads as text. Both alike:
// little-endian, flagged as a byte order in doubt, not a guess. weakly: a
// reading that decodes cleanly and reads better as text than as bytes is
// answered too, as a close call: text that decodes is not binary.
bool by_utf16(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows, bool weakly);

// Bytes all below 0x80 and without a zero: UTF-16 where a byte order reads
// as text and costs clearly less than the bytes as ASCII; ASCII as a close
// call with it where it costs less, but not clearly.
bool by_utf16_over_ascii(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows);

// UTF-32 of either byte order, where its units have the form (every unit a
// code point) and read as text: UTF-16 and binary data hardly ever have
// every fourth byte zero.
bool by_utf32(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows);

}  // namespace vellora::tool::deeper
