// The 7-bit charsets: ISO-2022-JP, -KR and -CN, whose escape sequences
// switch to a double-byte set, and HZ, whose "~{" runs wrap GB2312.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/judge/deep.h"

namespace vellora::tool::deeper {

// The charset whose escapes (or HZ's runs) come first in bytes[0, size),
// anywhere in them (after pages of ASCII too), where its decoding from
// there gives more than ASCII: ASCII text does not hold them, so they say
// the charset; a decoding that does not read as text of its language (a
// rare character or two) is a close call all the same. False, the answer
// left alone, for none.
bool by_escapes(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows);

}  // namespace vellora::tool::deeper
