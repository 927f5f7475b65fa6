// The text after the leading ASCII settled: valid UTF-8 that its sequences
// tell, else the reading that reads most like text of its language among
// the families', UTF-8's and UTF-16's (from the input's first byte), beside
// the best other one; UNKNOWN where none reads as text.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/judge/deep.h"

namespace vellora::tool::deeper {

// Answers for bytes[0, size), whose first deep.skipped bytes are ASCII
// and the byte after them is not; the charsets that did not decode go to
// deep.rejected.
void settle(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows);

}  // namespace vellora::tool::deeper
