// The tool's deeper look at a text's encoding, for what the library's
// 2048-byte sample cannot answer. Its answers are the tool's own; the
// library's verdict and exports stay as they are.
//
// On up to kDeepSize bytes from the start: a byte-order mark decides; UTF-16
// without one is told by where its zero bytes fall; bytes that are no text
// are BINARY; only ASCII is ASCII, nothing is EMPTY. Otherwise a leading run
// of ASCII is passed over, the library's scorers rate the next 2048 bytes as
// GBK, UTF-8 and Big5, and a strict decode settles it: text that is valid
// UTF-8 with a few multibyte sequences is UTF-8, else the best score whose
// candidate decodes without an invalid sequence wins.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "detect/txt_detect.h"
#include "tools/judge/charsets.h"

namespace vellora::tool {

// Bytes the deeper look reads at most, from the start of the input.
inline constexpr size_t kDeepSize = 64 * 1024;

// How the deeper look answered.
enum class How { empty, mark, binary, zeros, ascii, scores, decode };
const char* how_name(How how);

struct Deep {
  const Charset* charset;
  How how;
  size_t read;       // bytes looked at
  size_t skipped;    // bytes of leading ASCII passed over before the scores
  bool scored;
  TxtScores scores;  // of the 2048 bytes after the skip (unicode: 0, not a candidate here)
  // Candidates that scored higher but did not decode: their charsets and
  // the offset of the first byte that did not.
  const Charset* rejected[2];
  size_t rejected_at[2];
  size_t rejected_count;
  // The answer rests on little: only ASCII in what was read while more
  // follows; a UTF-16 byte order the zero bytes could not tell; no
  // candidate that decodes cleanly.
  bool ascii_only;
  bool byte_order;
  bool unclean;
};

// The answer for bytes[0, size), the start of the input; more_follows: the
// input goes on past them.
Deep deep_judge(const uint8_t* bytes, size_t size, bool more_follows);

// EMPTY, BINARY, or an answer that rests on little.
bool is_weak(const Deep& deep);

}  // namespace vellora::tool
