// vellora detect's verdict on a file's start: the library's own, on the
// sample the app's call reads (its first TXT_SAMPLE_SIZE bytes), what the
// tool adds to it where that sample gives little to judge by (the weak
// flags), and with the deeper look its answer on all the bytes read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "detect/txt_detect.h"
#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"

namespace vellora::tool {

// What the tool adds to the library's verdict: what the sample gave little
// to judge by. The verdict itself stays the library's.
struct Weak {
  bool empty;
  bool ascii_only;
  bool binary;
  bool byte_order;
  bool big_endian;  // byte_order, and the sample reads as big-endian
  // The deeper look, on the same sample, clearly reads another charset
  // (or none of its own): the one it reads, else null.
  const Charset* other;
  bool any() const { return empty || ascii_only || binary || byte_order || other != nullptr; }
};

struct Verdict {
  uint32_t count;      // the library's sample: the first count bytes
  TxtVerdict verdict;  // the library's (GBK for an empty sample, as it answers)
  Weak weak;
  bool deep;           // the deeper look was asked:
  Deep answer;         // its answer
};

// The verdict on the first got bytes of a file, more telling whether the
// file goes on past them. bytes holds at least TXT_SAMPLE_SIZE, zero past
// got, as the library's driver's buffer is (its byte-order mark test reads
// them). deep: the deeper look too, on all got bytes; the flag of another
// reading then comes of its answer (the same as without it for a file of
// TXT_SAMPLE_SIZE bytes or fewer).
Verdict verdict_of(const uint8_t* bytes, size_t got, bool more, bool deep);

}  // namespace vellora::tool
