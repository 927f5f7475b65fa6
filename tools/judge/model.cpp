#include "tools/judge/model.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "tools/judge/kinds.h"

namespace vellora::tool {
namespace {

// Tokens: 0 a character beyond ASCII that no model holds, 1 to 5 ASCII's
// classes, then the characters the models hold.
enum : uint16_t { kUnheld = 0, kLetter = 1, kDigit, kSpace, kLine, kOtherAscii, kFirstCharacter };

#include "model/model.inc"

static_assert(std::size(kCharacters) == kCountedCharacters);
static_assert(kTokens == kFirstCharacter - 1 + kCountedCharacters);
constexpr uint8_t kAbsent = 255;

uint16_t ascii_class(uint32_t c) {
  if (is_ascii_letter(c)) return kLetter;
  if (c - '0' <= 9) return kDigit;
  if (c == ' ' || c == '\t') return kSpace;
  if (c == '\n' || c == '\r' || c == '\f' || c == '\v') return kLine;
  return kOtherAscii;
}

// A pair of model m as one key: m, then h's token, then x's (never 0).
constexpr int kTokenBits = 13;
static_assert(kTokens < (1u << kTokenBits) && kModels <= 8);
constexpr uint32_t pair_key(int m, uint32_t h, uint32_t x) {
  return static_cast<uint32_t>(m) << (2 * kTokenBits) | h << kTokenBits | x;
}

// The pairs in a table of open addressing, at most four fifths full.
constexpr int kSlotBits = 18;
static_assert(std::size(kPairKeys) * 5 <= (1u << kSlotBits) * 4);
constexpr uint32_t slot_of(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

// Made at the first judgement: the token of each code point of the Basic
// Multilingual Plane, and every model's pairs by their key.
struct Lookup {
  uint16_t token[0x10000];
  uint32_t keys[1u << kSlotBits];  // 0: an empty slot
  uint8_t costs[1u << kSlotBits];
};

const Lookup& lookup() {
  static const std::unique_ptr<Lookup> made = [] {
    auto l = std::make_unique<Lookup>();
    // make_unique zeroes it: every code point kUnheld, every slot empty.
    for (uint32_t c = 0; c < 0x80; ++c) l->token[c] = ascii_class(c);
    for (uint32_t i = 0; i < kCountedCharacters; ++i) {
      if (kCharacters[i] <= 0xFFFF) l->token[kCharacters[i]] = static_cast<uint16_t>(kFirstCharacter + i);
    }
    constexpr uint32_t kMask = (1u << kSlotBits) - 1;
    for (int m = 0; m < kModels; ++m) {
      for (uint32_t at = kPairsStart[m]; at < kPairsStart[m + 1]; ++at) {
        const uint32_t key = pair_key(m, kPairKeys[at] >> 16, kPairKeys[at] & 0xFFFF);
        uint32_t slot = slot_of(key);
        while (l->keys[slot] != 0) slot = (slot + 1) & kMask;
        l->keys[slot] = key;
        l->costs[slot] = kPairCosts[at];
      }
    }
    return l;
  }();
  return *made;
}

uint16_t token_of(const Lookup& l, uint32_t c) {
  if (c <= 0xFFFF) return l.token[c];
  const uint32_t* found = std::lower_bound(std::begin(kCharacters), std::end(kCharacters), c);
  if (found == std::end(kCharacters) || *found != c) return kUnheld;
  return static_cast<uint16_t>(kFirstCharacter + (found - std::begin(kCharacters)));
}

// Korean and Japanese write Han characters that Chinese text shows more of:
// one their own text did not show costs what it costs in Chinese, and a
// little more.
constexpr int32_t kBorrowedCost = 2 * kQuarters;

int32_t own_cost(int m, uint16_t x, bool impossible) {
  if (x != kUnheld && kOwnCost[m][x - 1] != kAbsent) return kOwnCost[m][x - 1];
  if (impossible) return kImpossibleCost;
  const auto model = static_cast<Model>(m);
  if (x != kUnheld && (model == Model::japanese || model == Model::korean)) {
    const int simplified = static_cast<int>(Model::simplified);
    const int traditional = static_cast<int>(Model::traditional);
    const int32_t chinese = std::min<int32_t>(kOwnCost[simplified][x - 1] != kAbsent
                                                  ? kOwnCost[simplified][x - 1]
                                                  : INT32_MAX,
                                              kOwnCost[traditional][x - 1] != kAbsent
                                                  ? kOwnCost[traditional][x - 1]
                                                  : INT32_MAX);
    if (chinese != INT32_MAX) return std::min<int32_t>(chinese + kBorrowedCost, kUnseenCost[m]);
  }
  return kUnseenCost[m];
}

int32_t pair_cost(const Lookup& l, int m, uint16_t h, uint16_t x) {
  const uint32_t key = pair_key(m, h, x);
  constexpr uint32_t kMask = (1u << kSlotBits) - 1;
  for (uint32_t slot = slot_of(key); l.keys[slot] != 0; slot = (slot + 1) & kMask) {
    if (l.keys[slot] == key) return l.costs[slot];
  }
  return INT32_MAX;
}

bool is_han_token(uint16_t t) {
  return t >= kFirstCharacter && kind_of(kCharacters[t - kFirstCharacter]) == Kind::han;
}

// Korean and Japanese write words of Han characters that Chinese text has
// more of (Sino-Korean words in Hanja, kanji compounds): two of them that
// their own text did not show together cost what they cost together in
// Chinese, and a little more.
int32_t borrowed_pair_cost(const Lookup& l, uint16_t h, uint16_t x) {
  if (!is_han_token(h) || !is_han_token(x)) return INT32_MAX;
  const int32_t chinese = std::min(pair_cost(l, static_cast<int>(Model::simplified), h, x),
                                   pair_cost(l, static_cast<int>(Model::traditional), h, x));
  return chinese == INT32_MAX ? INT32_MAX : chinese + kBorrowedCost;
}

// The cost of x after h in model m.
int32_t transition(const Lookup& l, int m, uint16_t h, uint16_t x, bool impossible) {
  const bool h_held = h != kUnheld && kOwnCost[m][h - 1] != kAbsent;
  const bool x_held = x != kUnheld && kOwnCost[m][x - 1] != kAbsent;
  if (h_held && x_held) {
    if (const int32_t cost = pair_cost(l, m, h, x); cost != INT32_MAX) return cost;
  }
  const int32_t own = own_cost(m, x, impossible);
  const int32_t cost = h_held ? kBackoffCost[m][h - 1] + own : own;
  const auto model = static_cast<Model>(m);
  if (model != Model::japanese && model != Model::korean) return cost;
  return std::min(cost, borrowed_pair_cost(l, h, x));
}

}  // namespace

Score start_score(Models models) {
  Score score{};
  score.models = models;
  score.last = kLine;
  score.last_character = 0x100;
  return score;
}

void score_characters(Score& score, const uint32_t* characters, size_t count) {
  const Lookup& l = lookup();
  uint16_t h = score.last;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = characters[i];
    const uint16_t x = token_of(l, c);
    const uint32_t p = score.last_character;
    score.last_character = c;
    if (c < 0x80) {
      ++score.ascii;
      score.ascii_cost += kByteCost[p < 0x80 ? p : 0x100][c];
      // Backspace and escape are in text (overstrike, terminal colours).
      if (kind_of(c) == Kind::control && c != 0x08 && c != 0x1B) {
        ++score.impossible;
        score.ascii_cost += kImpossibleCost;
      }
      // Between ASCII's classes, every reading has the same.
      if (x == h || (h != kUnheld && h < kFirstCharacter)) {
        h = x;
        continue;
      }
    }
    bool impossible = false;
    if (x == kUnheld) {
      const Kind kind = kind_of(c);
      impossible = kind == Kind::control || kind == Kind::private_use || kind == Kind::other;
      score.impossible += impossible;
    }
    for (int m = 0; m < kModels; ++m) {
      if ((score.models >> m & 1u) != 0) score.cost[m] += transition(l, m, h, x, impossible);
    }
    h = x;
  }
  score.last = h;
}

int32_t best_cost(const Score& score, Model* which) {
  int32_t best = INT32_MAX;
  for (int m = 0; m < kModels; ++m) {
    if ((score.models >> m & 1u) == 0 || score.cost[m] >= best) continue;
    best = score.cost[m];
    if (which != nullptr) *which = static_cast<Model>(m);
  }
  return best + score.ascii_cost;
}

int32_t bytes_cost(const uint8_t* bytes, size_t size, uint32_t before) {
  int32_t cost = 0;
  uint32_t h = before;
  for (size_t i = 0; i < size; ++i) {
    cost += kByteCost[h][bytes[i]];
    h = bytes[i];
  }
  return cost;
}

int32_t bytes_beyond_ascii_cost(const uint8_t* bytes, size_t size, uint32_t before) {
  int32_t cost = 0;
  uint32_t h = before;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = bytes[i];
    if (b >= 0x80 || (h >= 0x80 && h < 0x100)) cost += kByteCost[h][b];
    h = b;
  }
  return cost;
}

}  // namespace vellora::tool
