// The model's costs as the scoring finds them: every pair that a model
// counted costs, after its first character, what the model's table says,
// whichever models a reading is scored by; a pair it did not count costs
// the first character's back-off and the second's own cost.
#include "tools/judge/model.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellora::tool {
namespace {

enum : uint16_t { kLetter = 1, kDigit, kSpace, kLine, kOtherAscii, kFirstCharacter };

#include "tools/judge/model/model.inc"

// A character of each token: a member of an ASCII class, or the character.
uint32_t character_of(uint32_t token) {
  constexpr uint32_t kClassMembers[] = {'a', '0', ' ', '\n', '.'};
  return token < kFirstCharacter ? kClassMembers[token - kLetter]
                                 : kCharacters[token - kFirstCharacter];
}

// What x costs after h under the models, in model m: the score's growth
// from the first character to the second.
int32_t cost_after(Models models, int m, uint32_t h, uint32_t x) {
  Score score = start_score(models);
  score_characters(score, &h, 1);
  const int32_t before = score.cost[m];
  score_characters(score, &x, 1);
  return score.cost[m] - before;
}

bool ascii(uint32_t token) { return token < kFirstCharacter; }

TEST(Model, EveryCountedPairCostsWhatTheTableSaysUnderAnyModels) {
  for (int m = 0; m < kModels; ++m) {
    SCOPED_TRACE(m);
    const Models models[] = {bit(static_cast<Model>(m)), kEveryModel};
    size_t checked = 0;
    for (uint32_t at = kPairsStart[m]; at < kPairsStart[m + 1]; ++at) {
      const uint32_t h = kPairKeys[at] >> 16;
      const uint32_t x = kPairKeys[at] & 0xFFFF;
      if (ascii(h) && ascii(x)) continue;  // between ASCII's classes, no model has a say
      for (const Models asked : models) {
        ASSERT_EQ(cost_after(asked, m, character_of(h), character_of(x)), kPairCosts[at])
            << "pair " << at << " under models " << int{asked};
      }
      ++checked;
    }
    EXPECT_GT(checked, 0u);
  }
}

TEST(Model, APairNotCountedCostsTheBackOffAndTheCharactersOwnCost) {
  for (int m = 0; m < kModels; ++m) {
    SCOPED_TRACE(m);
    // The first character of the model's pairs, and the first character
    // the model holds that never follows it.
    const uint32_t h = kPairKeys[kPairsStart[m]] >> 16;
    uint32_t x = kFirstCharacter;
    const auto counted = [&](uint32_t candidate) {
      const uint32_t* begin = kPairKeys + kPairsStart[m];
      const uint32_t* end = kPairKeys + kPairsStart[m + 1];
      const uint32_t key = h << 16 | candidate;
      const uint32_t* found = std::lower_bound(begin, end, key);
      return found != end && *found == key;
    };
    while (x <= kTokens && (kOwnCost[m][x - 1] == 255 || counted(x))) ++x;
    ASSERT_LE(x, kTokens);
    const int32_t expected = kBackoffCost[m][h - 1] + kOwnCost[m][x - 1];
    for (const Models asked : {bit(static_cast<Model>(m)), kEveryModel}) {
      EXPECT_EQ(cost_after(asked, m, character_of(h), character_of(x)), expected) << int{asked};
    }
  }
}

}  // namespace
}  // namespace vellora::tool
