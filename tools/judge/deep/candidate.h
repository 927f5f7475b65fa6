// One reading of the bytes as it enters the deeper look's judgement: its
// cost under the model of its language, its evidence as text against the
// bytes as no CJK text, and the answer it gives when it wins. The parts of
// the deeper look (deep.cpp and the files beside this one) share these.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"
#include "tools/judge/model.h"
#include "tools/judge/reading.h"

namespace vellora::tool::deeper {

// Where zero bytes and other bytes that text does not hold are looked for:
// UTF-16 text has them from its first line on.
inline constexpr size_t kHead = 4096;

// How much each charset decodes: enough text for its characters to tell,
// and to meet a wrong charset's first bad byte; little enough to stay cheap.
inline constexpr size_t kDecodeSpan = 8 * 1024;

struct Candidate {
  const Charset* charset;
  Reading reading;
  int32_t cost;      // the reading under its language's model, in quarters of a bit
  int32_t evidence;  // its characters beyond ASCII: what their bytes cost as no text, less that
  bool text;         // the evidence says text
  Model model;       // the model it reads best by
  int32_t tie;       // the library's score, which breaks a tie between GBK and Big5
  // Another charset that reads the same bytes as other characters, and
  // that readers of this charset follow as often: a close call with it.
  const Charset* disputed;
};

// The reading of bytes[0, size) as the charset, scored by the models.
// cut: more follows. before: the ASCII character before the bytes, or 0.
// unit: the bytes of an ASCII character in the charset (1, or 2 and 4 for
// UTF-16 and UTF-32; 0 for a 7-bit charset, whose double-byte characters
// are ASCII bytes too). ascii_before_cost: what the ASCII before the bytes
// costs, which every byte charset reads alike, counted in so that a reading
// from the first byte (UTF-16's) compares with theirs.
Candidate candidate(const Charset& charset, Models models, const uint8_t* bytes, size_t size,
                    bool cut, uint32_t before = 0, size_t unit = 1,
                    int32_t ascii_before_cost = 0);

// Whether a reads better than b: it costs less, or as much with the
// library's higher score.
bool ahead(const Candidate& a, const Candidate& b);

// Quarters of a bit as whole bits.
inline int32_t bits(int32_t quarters) { return quarters / kQuarters; }

// A bare answer: the charset, how it was known, the bytes looked at.
Deep answer(const Charset& charset, How how, size_t read);

// The answer the best reading gives, beside the best other clean one (null
// for none): its margin over the likelier of that and of no CJK text, a
// close call below the line or where its charset's readers part.
void answer_with(Deep& deep, const Candidate& best, const Candidate* second);

bool is_utf16(const Charset* charset);

// The answer a UTF-16 reading gives, read from the input's first byte:
// where the runner-up is the other byte order and the lead is a close
// call, it is the byte order that is in doubt, not the text.
void answer_utf16(Deep& deep, const Candidate& best, const Candidate* second);

}  // namespace vellora::tool::deeper
