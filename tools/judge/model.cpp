#include "tools/judge/model.h"

#include <algorithm>
#include <iterator>

#include "tools/judge/kinds.h"

namespace vellora::tool {
namespace {

// Tokens: 0 a character beyond ASCII that no model holds, 1 to 5 ASCII's
// classes, then the characters the models hold.
enum : uint16_t { kUnheld = 0, kLetter = 1, kDigit, kSpace, kLine, kOtherAscii, kFirstCharacter };

#include "model/model.inc"

static_assert(std::size(kCharacters) == kCountedCharacters);
static_assert(kTokens == kFirstCharacter - 1 + kCountedCharacters);
static_assert(kTokens < 0xFFFF, "a token fits in 16 bits, and so does a row of pairs");
constexpr uint8_t kAbsent = 255;

constexpr uint16_t ascii_class(uint32_t c) {
  if ((c | 0x20) - 'a' <= 'z' - 'a') return kLetter;
  if (c - '0' <= 9) return kDigit;
  if (c == ' ' || c == '\t') return kSpace;
  if (c == '\n' || c == '\r' || c == '\f' || c == '\v') return kLine;
  return kOtherAscii;
}

// Korean and Japanese write Han characters that Chinese text shows more of:
// one their own text did not show costs what it costs in Chinese, and a
// little more.
constexpr int32_t kBorrowedCost = 2 * kQuarters;

constexpr bool held(int m, uint16_t t) { return t != kUnheld && kOwnCost[m][t - 1] != kAbsent; }

// What token x costs alone in model m, where it is a character that text
// may hold (a character no model holds and no text holds costs
// kImpossibleCost instead).
constexpr int32_t own_cost(int m, uint16_t x) {
  if (held(m, x)) return kOwnCost[m][x - 1];
  const auto model = static_cast<Model>(m);
  if (x != kUnheld && (model == Model::japanese || model == Model::korean)) {
    int32_t chinese = INT32_MAX;
    for (const Model other : {Model::simplified, Model::traditional}) {
      const int o = static_cast<int>(other);
      if (held(o, x)) chinese = std::min<int32_t>(chinese, kOwnCost[o][x - 1]);
    }
    if (chinese != INT32_MAX) return std::min<int32_t>(chinese + kBorrowedCost, kUnseenCost[m]);
  }
  return kUnseenCost[m];
}

// What the scoring asks of a token, under every model side by side, so that
// one look serves them all: its own cost, the cost of backing off from it
// to the next character's own, and in which models it is held.
struct TokenCosts {
  uint8_t own[kModels];
  uint8_t backoff[kModels];
  uint8_t held;  // a bit a model
  bool han;      // a unified ideograph of the Basic Multilingual Plane
};

// Korean and Japanese write words of Han characters that Chinese text has
// more of (Sino-Korean words in Hanja, kanji compounds): two of them that
// their own text did not show together cost what they cost together in
// Chinese, and a little more.
constexpr Models kBorrowers = bit(Model::japanese) | bit(Model::korean);

// Every model's pairs in one table of open addressing, keyed by h's token
// and x's: a pair's costs in all models are one look away, whichever of
// them a reading is scored by. kAbsent where a model did not count it.
constexpr int kTokenBits = 13;
static_assert(kTokens < (1u << kTokenBits));
constexpr uint32_t pair_key(uint32_t h, uint32_t x) { return h << kTokenBits | x; }

struct Pair {
  uint32_t key;  // 0: an empty slot (no pair has token 0)
  uint8_t cost[kModels];
  uint8_t chinese;  // the cheaper of the two Chinese models' costs, what a borrowed pair costs
};

// At most seven eighths full; a probe runs on past the last slot into a
// tail rather than wrap.
constexpr int slot_bits() {
  int bits = 10;
  while ((1u << bits) * 7 / 8 < kPairsStart[kModels]) ++bits;
  return bits;
}
constexpr int kSlotBits = slot_bits();
constexpr uint32_t kTail = 512;
constexpr uint32_t slot_of(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

// All of it made by the compiler from the model's tables: the token of each
// code point of the Basic Multilingual Plane, each token's costs, and the
// pairs. Nothing is built at the first judgement, which only maps them in.
struct Lookup {
  uint16_t token[0x10000];
  TokenCosts costs[kTokens + 1];
  Pair pairs[(1u << kSlotBits) + kTail];
};

constexpr Lookup make_lookup() {
  Lookup l{};  // every code point kUnheld, every slot empty
  for (uint32_t c = 0; c < 0x80; ++c) l.token[c] = ascii_class(c);
  for (uint32_t i = 0; i < kCountedCharacters; ++i) {
    const auto token = static_cast<uint16_t>(kFirstCharacter + i);
    if (kCharacters[i] <= 0xFFFF) l.token[kCharacters[i]] = token;
  }
  for (uint32_t t = 0; t <= kTokens; ++t) {
    TokenCosts& costs = l.costs[t];
    const auto x = static_cast<uint16_t>(t);
    for (int m = 0; m < kModels; ++m) {
      costs.own[m] = static_cast<uint8_t>(own_cost(m, x));
      costs.backoff[m] = held(m, x) ? kBackoffCost[m][x - 1] : 0;
      if (held(m, x)) costs.held = static_cast<uint8_t>(costs.held | 1u << m);
    }
    costs.han = x >= kFirstCharacter &&
                kCharacters[x - kFirstCharacter] - kHanFirst <= kHanLast - kHanFirst;
  }
  for (int m = 0; m < kModels; ++m) {
    for (uint32_t at = kPairsStart[m]; at < kPairsStart[m + 1]; ++at) {
      const uint32_t key = pair_key(kPairKeys[at] >> 16, kPairKeys[at] & 0xFFFF);
      uint32_t slot = slot_of(key);
      while (l.pairs[slot].key != 0 && l.pairs[slot].key != key) ++slot;
      if (l.pairs[slot].key == 0) {
        l.pairs[slot].key = key;
        for (uint8_t& cost : l.pairs[slot].cost) cost = kAbsent;
      }
      l.pairs[slot].cost[m] = kPairCosts[at];
    }
  }
  for (Pair& pair : l.pairs) {  // kAbsent, above every cost, where neither counted it
    pair.chinese = std::min(pair.cost[static_cast<int>(Model::simplified)],
                            pair.cost[static_cast<int>(Model::traditional)]);
  }
  return l;
}

constexpr Lookup kLookup = make_lookup();

// A probe ends at an empty slot before the tail does.
static_assert(kLookup.pairs[(1u << kSlotBits) + kTail - 1].key == 0);

uint16_t token_of(uint32_t c) {
  if (c <= 0xFFFF) return kLookup.token[c];
  const uint32_t* found = std::lower_bound(std::begin(kCharacters), std::end(kCharacters), c);
  if (found == std::end(kCharacters) || *found != c) return kUnheld;
  return static_cast<uint16_t>(kFirstCharacter + (found - std::begin(kCharacters)));
}

// No model counted the pair.
constexpr Pair kNoPair = {0, {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}, kAbsent};

// The pair h, x: its costs in every model, kNoPair where no model counted it.
const Pair& pair_of(uint16_t h, uint16_t x) {
  const uint32_t key = pair_key(h, x);
  for (const Pair* p = kLookup.pairs + slot_of(key); p->key != 0; ++p) {
    if (p->key == key) return *p;
  }
  return kNoPair;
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
  const unsigned models = score.models;
  uint16_t h = score.last;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = characters[i];
    const uint16_t x = token_of(c);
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
    const TokenCosts& before = kLookup.costs[h];
    const TokenCosts& after = kLookup.costs[x];
    const unsigned both = before.held & after.held;
    const bool borrowed = (models & kBorrowers) != 0 && before.han && after.han;
    const Pair& pair = (models & both) != 0 || borrowed ? pair_of(h, x) : kNoPair;
    // x after h: the pair's cost where the model counted it; else h's
    // back-off and x's own cost, or x's own alone after a character the
    // model does not hold.
    for (unsigned left = models; left != 0; left &= left - 1) {
      const int m = __builtin_ctz(left);
      const int32_t own = impossible ? kImpossibleCost : after.own[m];
      int32_t cost = (before.held >> m & 1u) != 0 ? before.backoff[m] + own : own;
      if ((both >> m & 1u) != 0 && pair.cost[m] != kAbsent) {
        cost = pair.cost[m];
      } else if (borrowed && (kBorrowers >> m & 1u) != 0 && pair.chinese != kAbsent) {
        cost = std::min<int32_t>(cost, pair.chinese + kBorrowedCost);
      }
      score.cost[m] += cost;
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

namespace {

// kByteCost where a byte is above 0x7F or follows one, else 0: what a byte
// charset's reading differs by, a look a byte without a branch.
struct BeyondAscii {
  uint8_t cost[257][256];
};

constexpr BeyondAscii make_beyond_ascii() {
  BeyondAscii t{};
  for (uint32_t h = 0; h <= 0x100; ++h) {
    for (uint32_t b = 0; b < 0x100; ++b) {
      if (b >= 0x80 || (h >= 0x80 && h < 0x100)) t.cost[h][b] = kByteCost[h][b];
    }
  }
  return t;
}

constexpr BeyondAscii kBeyondAscii = make_beyond_ascii();

}  // namespace

int32_t bytes_beyond_ascii_cost(const uint8_t* bytes, size_t size, uint32_t before) {
  int32_t cost = 0;
  uint32_t h = before;
  for (size_t i = 0; i < size; ++i) {
    cost += kBeyondAscii.cost[h][bytes[i]];
    h = bytes[i];
  }
  return cost;
}

}  // namespace vellora::tool
