// HZ-GB-2312 (the 7-bit form of GB2312 that mail and news used) unwrapped
// into the GB2312 bytes that iconv's GB2312 reads: glibc's iconv has no HZ
// of its own. Between "~{" and "~}" each pair of bytes is a GB2312 code
// with its high bits cleared; outside them "~~" is '~' and '~' before a
// line feed joins the lines. No character table here: iconv decodes what
// comes out.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vellora::tool {

// Where an unwrapping is between calls: inside "~{ ... ~}" or not.
struct HzState {
  bool in_run;
};

enum class HzEnd { done, incomplete, invalid };

struct Unwrapped {
  HzEnd end;
  size_t consumed;  // input bytes unwrapped: all, or those before the end's stop
  size_t put;       // bytes written to out
};

// Unwraps in[0, size) into out, which holds size bytes (never more are
// put). Stops at a sequence HZ does not have (invalid: '~' before
// anything else, a byte above 0x7F, a byte of a run outside 0x21-0x7E) or, with bytes left that more input may complete (a '~' or half a
// pair at the end), incomplete. from[i], where from is not null, is the
// offset in `in` of the byte that out[i] came from.
Unwrapped hz_unwrap(HzState& state, const uint8_t* in, size_t size, uint8_t* out,
                    uint32_t* from);

}  // namespace vellora::tool
