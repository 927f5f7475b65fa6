// A decoding of bytes as one charset, told by what it is: whether it decodes
// at all, how many of its characters are of each kind, and what they cost
// as text of each language (model.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/judge/kinds.h"
#include "tools/judge/model.h"

namespace vellora::tool {

struct Reading {
  bool clean;      // every byte decoded, without an invalid or unassigned sequence
  size_t decoded;  // bytes decoded: all, or those before the first that did not
  uint32_t kinds[kKinds];  // characters of each kind
  uint32_t ascii;          // characters below U+0080, controls included
  Score score;             // what the characters cost under the models asked for; of no
                           // character where the reading is not clean: read the bytes
                           // it decoded again for what they cost
};

// Decodes bytes[0, size) as the charset (an iconv name). cut: more bytes
// follow, so a sequence that the end cuts short is not held against them.
// before: the ASCII character just before the bytes, or 0. models: the
// models to score the characters by (model.h), none for none. Not clean,
// with nothing decoded, for a charset iconv does not know.
Reading read_as(const char* charset, const uint8_t* bytes, size_t size, bool cut,
                uint32_t before = 0, Models models = 0);

// Whether bytes[0, size) decode as the charset, as read_as's clean says,
// without counting anything: for where only that matters.
bool decodes(const char* charset, const uint8_t* bytes, size_t size, bool cut);

// The characters counted, of every kind, and those above ASCII.
uint32_t characters(const Reading& reading);
uint32_t beyond_ascii(const Reading& reading);

}  // namespace vellora::tool
