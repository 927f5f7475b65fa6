// What a reading costs as text of a language: a statistical model of each
// language's characters, fitted on real text (bench/accuracy/fit_model.py,
// compiled by gen_model.py into model/model.inc). A character costs
// -log2 P(it | the character before it): common characters in their usual
// company cost a few bits, a wrong decoding's characters, in an order no
// text of the language has, many. ASCII is taken by its class (a letter, a
// digit, a space, a line end, other), a run of one class as one.
//
// Costs are in quarters of a bit. Two readings of the same bytes compare by
// their costs: the difference is the log-likelihood ratio of the two.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vellora::tool {

enum class Model : uint8_t { simplified, traditional, japanese, korean, other };
inline constexpr int kModels = 5;

// Models to score a reading by, a bit each.
using Models = uint8_t;
inline constexpr Models bit(Model model) { return static_cast<Models>(1u << static_cast<int>(model)); }
inline constexpr Models kEveryModel = (1u << kModels) - 1;

// A cost of quarters of a bit.
inline constexpr int32_t kQuarters = 4;

// What a character costs that no text holds (a control, private use, an
// unassigned code point): a wrong decoding's, in any language.
inline constexpr int32_t kImpossibleCost = 40 * kQuarters;

// The cost of a reading's characters so far, under each model asked for.
struct Score {
  Models models;
  int32_t cost[kModels];  // of the characters beyond ASCII, and their places beside ASCII
  // The ASCII characters, and what they cost one after another as the
  // model of bytes has it (the same under every model; UTF-16's two byte
  // orders do not share their ASCII, as byte charsets do).
  uint32_t ascii;
  int32_t ascii_cost;
  uint32_t impossible;    // characters no text holds
  uint16_t last;          // the last token, for the next characters
  uint32_t last_character;
};

// A score before any character: as after a line end.
Score start_score(Models models);

// Adds characters [0, count) to the score.
void score_characters(Score& score, const uint32_t* characters, size_t count);

// The cheapest of the models asked for, ASCII included, and that model.
int32_t best_cost(const Score& score, Model* which = nullptr);

// The other side of the judgement: what bytes cost as bytes of no CJK
// text, in the model of bytes (the other scripts' single-byte charsets, and
// ASCII), fitted beside the languages'. Of bytes[0, size) after the byte
// before (0x100 for none), every byte's cost after the one before it; and
// those of the bytes above 0x7F and of the byte after each, which is what
// a byte charset's reading differs by.
int32_t bytes_cost(const uint8_t* bytes, size_t size, uint32_t before = 0x100);
int32_t bytes_beyond_ascii_cost(const uint8_t* bytes, size_t size, uint32_t before = 0x100);

}  // namespace vellora::tool
