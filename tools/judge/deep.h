// The tool's deeper look at a text's encoding, for what the library's
// 2048-byte sample cannot answer. Its answers are the tool's own; the
// library's verdict and exports stay as they are.
//
// The contract: given up to kDeepSize bytes from the start of an input,
// deep_judge names the charset that wrote them (or EMPTY, ASCII, BINARY,
// UNKNOWN), how it knew, the best other reading and the margin between
// them, and whether the answer rests on little (is_weak). It reads
// nothing but the bytes given and keeps nothing between calls but each
// thread's open decoders; the model's tables are the compiler's, read
// only. How it answers is told to users once, in
// the help of vellora detect ("The deeper look", THE DEEPER LOOK in the
// manual page); the code that states it is deep.cpp and its rooms in
// deep/ (marks and escapes, UTF-16 and UTF-32, the double-byte families,
// the settling of the rest) and model.cpp (the model's data: model/,
// fitted by bench/accuracy/fit_model.py).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "detect/txt_detect.h"
#include "tools/judge/charsets.h"

namespace vellora::tool {

// Bytes the deeper look reads at most, from the start of the input.
inline constexpr size_t kDeepSize = 64 * 1024;

// A lead of fewer bits than this over the likelier of the runner-up and
// "no CJK text at all" is a close call (the margin, a log-likelihood ratio):
// the answers of the benchmark's fit part that led by less were wrong more
// than one time in a thousand (docs/accuracy.md has the table, by size).
inline constexpr int32_t kCloseBits = 20;

// How the deeper look answered.
enum class How { empty, mark, binary, ascii, utf8, text, unknown };
const char* how_name(How how);

// A charset that could not have written the bytes, and where it failed.
struct Rejected {
  const Charset* charset;
  size_t offset;
};

struct Deep {
  const Charset* charset;
  How how;
  size_t read;       // bytes looked at
  size_t skipped;    // bytes of leading ASCII passed over before the text
  bool scored;       // the library's scores broke a tie between GBK and Big5:
  TxtScores scores;  // its scores of the 2048 bytes after the skip
  // The best other reading that decoded cleanly (null for none), and by how
  // many bits the answer leads the likelier of it and of no CJK text at
  // all: the log2 of the likelihood ratio (about 4 to 10 a character).
  const Charset* runner_up;
  int32_t margin;
  Rejected rejected[8];  // charsets that did not decode, with their first bad byte
  size_t rejected_count;
  // The answer rests on little: only ASCII in what was read while more
  // follows; UTF-16 whose two byte orders read alike; a close call between
  // two readings, or a reading on a few characters only (runner_up may be
  // null then: nothing else decoded); no reading that decodes cleanly (the
  // best before its first bad byte stands).
  bool ascii_only;
  bool byte_order;
  bool close;
  bool unclean;
};

// The answer for bytes[0, size), the start of the input; more_follows: the
// input goes on past them.
Deep deep_judge(const uint8_t* bytes, size_t size, bool more_follows);

// EMPTY, BINARY, UNKNOWN, or an answer that rests on little.
bool is_weak(const Deep& deep);

// Whether bytes[0, size) read as GBK's or Big5's Chinese so surely (their
// charset decodes them, nothing in them that no text holds, and at least 6
// bits of evidence a character under the model of their language) that no
// other reading could lead it clearly: the deeper look need not be asked
// whether one does.
bool reads_surely_as_chinese(const Charset& charset, const uint8_t* bytes, size_t size, bool cut);

}  // namespace vellora::tool
