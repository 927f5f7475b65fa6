// Text from one charset to another through the C library's iconv(3). iconv
// stays in the tool: the app's library links on Android levels whose C
// library has none.
#pragma once

#include <iconv.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/judge/hz.h"

namespace vellora::tool {

// What iconv_open answers where it cannot convert: (iconv_t)-1.
inline const iconv_t kIconvFailed = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

// The name without iconv's "//" suffixes ("UTF-8//TRANSLIT" is "UTF-8").
std::string_view bare_charset_name(std::string_view name);

// Whether names say the same charset, case, '-', '_' and the "//" suffixes
// aside: "utf8" is "UTF-8", "gb_2312" "GB2312".
bool same_charset_name(std::string_view a, std::string_view b);

// The length of the byte-order mark of the charset at the start of bytes,
// or 0: EF BB BF for UTF-8, FF FE for UTF-16LE, FE FF for UTF-16BE,
// FF FE 00 00 for UTF-32LE, 00 00 FE FF for UTF-32BE (iconv would keep
// these as U+FEFF; charsets such as UTF-16 read their own).
size_t mark_length(const char* charset, const uint8_t* bytes, size_t size);

enum class Fault { none, invalid, unrepresentable, truncated };

// Where a conversion stopped, and why.
struct Stop {
  Fault fault;
  unsigned long long offset;  // of the first byte of the sequence, from the input's start
  uint8_t bytes[4];           // the sequence's first bytes, as far as there are
  size_t byte_count;
  uint32_t code_point;        // unrepresentable: the character that the target lacks
};

// One conversion of a whole input, fed in pieces.
struct Conversion {
  iconv_t cd;
  iconv_t probe;  // from to UTF-32LE: tells an invalid sequence from an unwritable one
  bool lossy;
  size_t unit;    // bytes skipped past an invalid sequence with lossy: 1, or 2, 4 for UTF-16, -32
  std::string replacement;     // U+FFFD in the target, or "?" where it has none
  unsigned long long offset;   // input bytes taken so far
  unsigned long long replaced; // sequences replaced with lossy
  // From HZ-GB-2312, which iconv has not: its bytes are unwrapped into
  // GB2312's (hz.h), which iconv converts; offsets stay the input's.
  bool hz;
  HzState hz_state;
  std::vector<uint8_t> unwrapped;
  std::vector<uint32_t> unwrapped_from;  // each unwrapped byte's offset in the piece given
};

// Which of the two names iconv does not know, when a conversion cannot open
// (both, when each is known but not the pair).
struct Unknown {
  bool from;
  bool to;
};

// Opens a conversion from one iconv name (or HZ-GB-2312) to another. False with unknown
// saying which name iconv does not know.
bool open_conversion(Conversion& conversion, const char* from, const char* to, bool lossy,
                     Unknown& unknown);
void close_conversion(Conversion& conversion);

// Converts in[0, size) onto the end of out and says how much it took in
// consumed: all of it, or all but an incomplete sequence at the end that
// more input may complete (never when last). last: no input follows; the
// conversion then writes what a stateful target needs to end. Without
// lossy, false at the first invalid, unrepresentable or (last) incomplete
// sequence, with stop saying where; out then holds the text before it.
bool convert(Conversion& conversion, const uint8_t* in, size_t size, bool last, std::string& out,
             size_t& consumed, Stop& stop);

}  // namespace vellora::tool
