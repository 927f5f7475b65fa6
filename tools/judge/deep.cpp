#include "tools/judge/deep.h"

#include <iterator>

#include "tools/judge/facts.h"
#include "tools/judge/reading.h"
#include "tools/judge/weigh.h"

namespace vellora::tool {
namespace {

// Where zero bytes and other bytes that text does not hold are looked for:
// UTF-16 text has them from its first line on.
constexpr size_t kHead = 4096;

// How much each charset decodes: enough text for its characters to tell,
// and to meet a wrong charset's first bad byte; little enough to stay cheap.
constexpr size_t kDecodeSpan = 8 * 1024;

// A lead smaller than this is a close call: a few characters' worth.
constexpr int32_t kClose = 3 * kPointsPerCharacter;

// A reading that does not decode whole stands only on this many
// characters' worth before its first bad byte.
constexpr int32_t kUncleanEvidence = 12 * kPointsPerCharacter;

// An answer from fewer characters than this is a close call, however far
// it leads: a name or two in an ASCII text tells little.
constexpr uint32_t kFewest = 4;

// What the deeper look is for, Chinese text, starts a couple of characters'
// worth ahead: where the text says little, and nothing in it says that the
// reading is wrong, a Chinese reading wins it.
constexpr int32_t kChinesePrior = 2 * kPointsPerCharacter;

// A charset, and the charset that decodes more where it does not (GB18030
// beyond GBK, HKSCS beyond Big5).
struct Family {
  const Charset* charset;
  const Charset* wider;
  Language language;
};

constexpr Family kFamilies[] = {
    {&kGbk, &kGb18030, Language::chinese},    {&kBig5, &kBig5Hkscs, Language::chinese},
    {&kShiftJis, nullptr, Language::japanese}, {&kEucJp, nullptr, Language::japanese},
    {&kEucKr, nullptr, Language::korean},
};

struct Candidate {
  const Charset* charset;
  Reading reading;
  Weight weight;
  int32_t points;  // the weight's, and the prior's
  bool text;       // the points say text of its language
  int32_t tie;     // the library's score, which breaks a tie between GBK and Big5
};

Deep answer(const Charset& charset, How how, size_t read) {
  Deep deep{};
  deep.charset = &charset;
  deep.how = how;
  deep.read = read;
  return deep;
}

const Charset* charset_of_mark(const uint8_t* bytes, size_t size) {
  const uint32_t count = size < TXT_SAMPLE_SIZE ? static_cast<uint32_t>(size) : TXT_SAMPLE_SIZE;
  switch (txt_mark_of(bytes, count).type) {
    case TXT_ENCODE_UNICODE:
      return &kUtf16le;
    case TXT_ENCODE_UNICODE_BE:
      return &kUtf16be;
    case TXT_ENCODE_UTF8:
      return &kUtf8;
    default:
      return nullptr;
  }
}

// Whether bytes hold at least n UTF-8 lead bytes of multibyte sequences.
bool sequences_at_least(const uint8_t* bytes, size_t size, size_t n) {
  size_t found = 0;
  for (size_t i = 0; i < size && found < n; ++i) found += bytes[i] >= 0xC2 && bytes[i] <= 0xF4;
  return found >= n;
}

Candidate candidate(const Charset& charset, Language language, const uint8_t* bytes, size_t size,
                    bool cut, uint32_t before = 0) {
  Candidate c{&charset, read_as(charset.charset, bytes, size, cut, before), {}, 0, false, 0};
  c.weight = weigh(c.reading, language);
  const bool doubted = language != Language::chinese || c.weight.against;
  c.points = c.weight.points + (doubted ? 0 : kChinesePrior);
  // A well-formed UTF-8 sequence is itself a sign: other charsets' text
  // seldom makes one.
  if (language == Language::utf8 && c.reading.clean) {
    c.points += kPointsPerCharacter * static_cast<int32_t>(beyond_ascii(c.reading));
  }
  c.text = c.points > 0;
  return c;
}

bool ahead(const Candidate& a, const Candidate& b) {
  return a.points > b.points || (a.points == b.points && a.tie > b.tie);
}

// The answer the best reading gives, beside the best other clean one.
void take(Deep& deep, const Candidate& best, const Candidate* second) {
  deep.charset = best.charset;
  deep.how = How::text;
  deep.runner_up = second != nullptr ? second->charset : nullptr;
  deep.margin = second != nullptr ? best.points - second->points : best.points;
  deep.close = (second != nullptr && deep.margin < kClose) || best.weight.weighed < kFewest;
}

// The better of the two byte orders, where one reads as text; null where
// neither does. Both alike: little-endian, flagged, not a guess.
bool by_utf16(Deep& deep, const uint8_t* bytes, size_t size) {
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  const Candidate little = candidate(kUtf16le, Language::utf16, bytes, span, true);
  const Candidate big = candidate(kUtf16be, Language::utf16, bytes, span, true);
  const bool little_counts = little.reading.clean && little.text;
  const bool big_counts = big.reading.clean && big.text;
  if (!little_counts && !big_counts) return false;
  const bool big_wins = big_counts && (!little_counts || big.points > little.points);
  const Candidate& best = big_wins ? big : little;
  const Candidate& other = big_wins ? little : big;
  take(deep, best, other.reading.clean ? &other : nullptr);
  deep.byte_order = deep.close;
  deep.close = false;
  return true;
}

// The readings that decoded cleanly, the best first.
struct Found {
  Candidate each[std::size(kFamilies) + 1];
  size_t count;
  Candidate unclean;  // the best reading as text of those that did not decode
};

void add(Found& found, const Candidate& c) {
  found.each[found.count++] = c;
  for (size_t i = found.count - 1; i > 0 && ahead(found.each[i], found.each[i - 1]); --i) {
    const Candidate swap = found.each[i];
    found.each[i] = found.each[i - 1];
    found.each[i - 1] = swap;
  }
}

void reject(Deep& deep, Found& found, const Candidate& c) {
  if (deep.rejected_count < std::size(deep.rejected)) {
    deep.rejected[deep.rejected_count++] = {c.charset, deep.skipped + c.reading.decoded};
  }
  if (c.text && c.points >= kUncleanEvidence &&
      (found.unclean.charset == nullptr || c.points > found.unclean.points)) {
    found.unclean = c;
  }
}

// Each charset's decoding of the text after the leading ASCII.
void read_families(Deep& deep, const uint8_t* text, size_t span, bool cut, Found& found) {
  const uint32_t before = deep.skipped > 0 ? text[-1] : 0;
  for (const Family& family : kFamilies) {
    Candidate c = candidate(*family.charset, family.language, text, span, cut, before);
    if (!c.reading.clean && family.wider != nullptr) {
      const Candidate wider = candidate(*family.wider, family.language, text, span, cut, before);
      if (wider.reading.clean) c = wider;
    }
    if (family.charset == &kGbk) c.tie = deep.scores.gbk;
    if (family.charset == &kBig5) c.tie = deep.scores.big5;
    if (c.reading.clean) {
      add(found, c);
    } else {
      reject(deep, found, c);
    }
  }
}

// The text after the leading ASCII: the reading that reads most like text.
void settle(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  const uint8_t* text = bytes + deep.skipped;
  const size_t rest = size - deep.skipped;
  const auto count = static_cast<uint32_t>(rest < TXT_SAMPLE_SIZE ? rest : TXT_SAMPLE_SIZE);
  deep.scored = true;
  deep.scores = txt_score_sample(text, count);
  const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
  const bool cut = span < rest || more_follows;

  // Text in GBK or Big5 is hardly ever valid UTF-8 past a character or two,
  // so valid UTF-8 with a few sequences is UTF-8 whatever the rest say.
  const Candidate utf8 = candidate(kUtf8, Language::utf8, text, span, cut);
  if (utf8.reading.clean && sequences_at_least(text, span, 3)) {
    deep.charset = &kUtf8;
    deep.how = How::utf8;
    return;
  }
  Found found{};
  if (utf8.reading.clean) {
    add(found, utf8);
  } else {
    reject(deep, found, utf8);
  }
  read_families(deep, text, span, cut, found);
  if (found.count > 0 && found.each[0].text) {
    take(deep, found.each[0], found.count > 1 ? &found.each[1] : nullptr);
    return;
  }
  if (by_utf16(deep, bytes, size)) {
    deep.skipped = 0;
    return;
  }
  if (found.count == 0 && found.unclean.charset != nullptr) {
    take(deep, found.unclean, nullptr);
    deep.unclean = true;
    return;
  }
  deep.charset = &kUnknown;
  deep.how = How::unknown;
}

}  // namespace

const char* how_name(How how) {
  switch (how) {
    case How::empty:
      return "empty";
    case How::mark:
      return "mark";
    case How::binary:
      return "binary";
    case How::ascii:
      return "ascii";
    case How::utf8:
      return "utf8";
    case How::text:
      return "text";
    case How::unknown:
      return "unknown";
  }
  return "?";
}

Deep deep_judge(const uint8_t* bytes, size_t size, bool more_follows) {
  if (size == 0) return answer(kEmpty, How::empty, 0);
  if (const Charset* marked = charset_of_mark(bytes, size)) return answer(*marked, How::mark, size);

  const size_t head = size < kHead ? size : kHead;
  const Facts facts = facts_of(bytes, head);
  if (holds_non_text(facts)) {
    Deep deep = answer(kBinary, How::binary, size);
    by_utf16(deep, bytes, size);
    return deep;
  }
  size_t text_at = facts.first_high;
  if (text_at == head) text_at = head + first_high(bytes + head, size - head);
  if (text_at == size) {
    Deep deep = answer(kAscii, How::ascii, size);
    deep.ascii_only = more_follows;
    return deep;
  }
  // Every byte before text_at is ASCII, which is no lead byte in any of the
  // charsets here, so the text's characters start there.
  Deep deep = answer(kUnknown, How::unknown, size);
  deep.skipped = text_at;
  settle(deep, bytes, size, more_follows);
  return deep;
}

bool is_weak(const Deep& deep) {
  return deep.charset == &kEmpty || deep.charset == &kBinary || deep.charset == &kUnknown ||
         deep.ascii_only || deep.byte_order || deep.close || deep.unclean;
}

}  // namespace vellora::tool
