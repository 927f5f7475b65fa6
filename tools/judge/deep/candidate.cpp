#include "tools/judge/deep/candidate.h"

namespace vellora::tool::deeper {
namespace {

// What a character beyond ASCII costs drawn at random from a double-byte
// charset's two bytes (their 2^16, of which about 2^14 or 2^15 are
// characters).
constexpr int32_t kRandomCharacterCost = 17 * kQuarters;

// One character in this many at most may be one that no text holds.
constexpr uint32_t kMostImpossible = 50;

uint32_t before_byte(uint32_t before) { return before != 0 ? before : 0x100; }

}  // namespace

Candidate candidate(const Charset& charset, Models models, const uint8_t* bytes, size_t size,
                    bool cut, uint32_t before, size_t unit, int32_t ascii_before_cost) {
  Candidate c{&charset, read_as(charset.charset, bytes, size, cut, before, models), 0, 0, false,
              Model::simplified, 0, nullptr};
  // A reading that does not decode is not scored (reading.h): it costs more
  // than any other and is no evidence of text, until what it read is read
  // again for what it costs.
  if (!c.reading.clean) {
    c.cost = INT32_MAX;
    c.evidence = INT32_MIN;
    return c;
  }
  Model& model = c.model;
  c.cost = best_cost(c.reading.score, &model) + ascii_before_cost;
  // The evidence: bytes as no CJK text, against them as this reading. A
  // byte charset's reading shares its ASCII with that; UTF-16's does not.
  const int32_t own = c.reading.score.cost[static_cast<int>(model)];
  c.evidence = unit == 1
                   ? bytes_beyond_ascii_cost(bytes, c.reading.decoded, before_byte(before)) - own
                   : bytes_cost(bytes, c.reading.decoded) - own - c.reading.score.ascii_cost;
  // And against characters of the charset drawn at random: a wrong
  // decoding's are valid characters too, in no language's order.
  const int32_t at_random =
      kRandomCharacterCost * static_cast<int32_t>(beyond_ascii(c.reading)) - own;
  if (unit == 1 && &charset != &kUtf8 && at_random < c.evidence) c.evidence = at_random;
  // A reading is text where its characters beyond ASCII cost fewer bits
  // than their bytes do as bytes of no CJK text (model.h: the likelihood
  // ratio against another script's single-byte text is above 1). And text
  // holds a character that no text holds (a control, private use) seldom,
  // one however short (a catalogue's message may begin with a BEL); a
  // wrong decoding, often.
  const uint32_t impossible = c.reading.score.impossible;
  c.text = c.evidence > 0 &&
           (impossible <= 1 || impossible * kMostImpossible <= characters(c.reading));
  return c;
}

bool ahead(const Candidate& a, const Candidate& b) {
  return a.cost < b.cost || (a.cost == b.cost && a.tie > b.tie);
}

Deep answer(const Charset& charset, How how, size_t read) {
  Deep deep{};
  deep.charset = &charset;
  deep.how = how;
  deep.read = read;
  return deep;
}

void answer_with(Deep& deep, const Candidate& best, const Candidate* second) {
  deep.charset = best.charset;
  deep.how = How::text;
  deep.runner_up = second != nullptr ? second->charset : nullptr;
  // The lead over the likelier of the other two: the runner-up, and the
  // bytes as no CJK text at all.
  const int32_t lead = second != nullptr ? second->cost - best.cost : INT32_MAX;
  deep.margin = bits(lead < best.evidence ? lead : best.evidence);
  deep.close = deep.margin < kCloseBits;
  if (best.disputed != nullptr) {
    deep.runner_up = best.disputed;
    deep.margin = 0;
    deep.close = true;
  }
}

bool is_utf16(const Charset* charset) { return charset == &kUtf16le || charset == &kUtf16be; }

void answer_utf16(Deep& deep, const Candidate& best, const Candidate* second) {
  answer_with(deep, best, second);
  deep.skipped = 0;
  deep.byte_order = deep.close && second != nullptr && is_utf16(second->charset);
  deep.close = deep.close && !deep.byte_order;
}

}  // namespace vellora::tool::deeper
