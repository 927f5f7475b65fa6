#include "tools/judge/deep.h"

#include <stdint.h>
#include <string.h>

#include <iterator>
#include <utility>

#include "tools/judge/facts.h"
#include "tools/judge/hz.h"
#include "tools/judge/kinds.h"
#include "tools/judge/reading.h"
#include "tools/judge/model.h"

namespace vellora::tool {
namespace {

// Where zero bytes and other bytes that text does not hold are looked for:
// UTF-16 text has them from its first line on.
constexpr size_t kHead = 4096;

// How much each charset decodes: enough text for its characters to tell,
// and to meet a wrong charset's first bad byte; little enough to stay cheap.
constexpr size_t kDecodeSpan = 8 * 1024;

// What a character beyond ASCII costs drawn at random from a double-byte
// charset's two bytes (their 2^16, of which about 2^14 or 2^15 are
// characters).
constexpr int32_t kRandomCharacterCost = 17 * kQuarters;

// One character in this many at most may be one that no text holds.
constexpr uint32_t kMostImpossible = 50;

// A reading that does not decode whole stands only where what it read
// before its first bad byte is this many bits' evidence.
constexpr int32_t kUncleanEvidence = 64;

// Bits of evidence a character at least that make a GBK or Big5 reading
// too sure for another reading to lead it clearly.
constexpr int32_t kSureBitsPerCharacter = 6;

// A charset, and the charset that decodes more where it does not (GB18030
// beyond GBK, HKSCS beyond Big5, CP949 beyond EUC-KR).
struct Family {
  const Charset* charset;
  const Charset* wider;
  Models models;
};

constexpr Family kFamilies[] = {
    {&kGbk, &kGb18030, bit(Model::simplified)},
    {&kBig5, &kBig5Hkscs, bit(Model::traditional)},
    {&kShiftJis, nullptr, bit(Model::japanese)},
    {&kEucJp, nullptr, bit(Model::japanese)},
    {&kEucKr, &kCp949, bit(Model::korean)},
};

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

Deep answer(const Charset& charset, How how, size_t read) {
  Deep deep{};
  deep.charset = &charset;
  deep.how = how;
  deep.read = read;
  return deep;
}

const Charset* charset_of_mark(const uint8_t* bytes, size_t size) {
  // UTF-32's little-endian mark begins as UTF-16's does: it goes first.
  if (size >= 4 && memcmp(bytes, "\xFF\xFE\0\0", 4) == 0) return &kUtf32le;
  if (size >= 4 && memcmp(bytes, "\0\0\xFE\xFF", 4) == 0) return &kUtf32be;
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

// Whether valid UTF-8 holds enough multibyte sequences to be UTF-8 whatever
// else reads it: two of three or four bytes (CJK text in UTF-8; GBK and
// Big5 seldom make one), three with one of them, or eight of two bytes
// (other alphabets; a few GBK characters make two-byte ones: 只为 is "ֻΪ").
bool sequences_tell(const uint8_t* bytes, size_t size) {
  size_t two = 0;
  size_t longer = 0;
  const auto told = [&] { return two >= 8 || longer >= 2 || (longer > 0 && two + longer >= 3); };
  for (size_t i = 0; i < size && !told(); ++i) {
    two += bytes[i] >= 0xC2 && bytes[i] <= 0xDF;
    longer += bytes[i] >= 0xE0 && bytes[i] <= 0xF4;
  }
  return told();
}

uint32_t before_byte(uint32_t before) { return before != 0 ? before : 0x100; }

// unit: the bytes of an ASCII character in the charset (1, or 2 and 4 for
// UTF-16 and UTF-32; 0 for a 7-bit charset, whose double-byte characters
// are ASCII bytes too). ascii_before_cost: what the ASCII before the bytes
// costs, which every byte charset reads alike, counted in so that a reading
// from the first byte (UTF-16's) compares with theirs.
Candidate candidate(const Charset& charset, Models models, const uint8_t* bytes, size_t size,
                    bool cut, uint32_t before = 0, size_t unit = 1,
                    int32_t ascii_before_cost = 0) {
  Candidate c{&charset, read_as(charset.charset, bytes, size, cut, before, models), 0, 0, false,
              Model::simplified, 0, nullptr};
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
  // holds a character that no text holds (a control, private use) seldom;
  // a wrong decoding, often.
  c.text = c.evidence > 0 && c.reading.score.impossible * kMostImpossible <= characters(c.reading);
  return c;
}

bool ahead(const Candidate& a, const Candidate& b) {
  return a.cost < b.cost || (a.cost == b.cost && a.tie > b.tie);
}

// The bits a reading leads another by (or, with none, its evidence as text).
int32_t bits(int32_t quarters) { return quarters / kQuarters; }

// The answer the best reading gives, beside the best other clean one.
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

// UTF-16's two readings, from the first byte, where it may be UTF-16.
void read_utf16(const uint8_t* bytes, size_t size, bool more_follows, Candidate out[2]) {
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  const bool cut = span < size || more_follows;
  out[0] = candidate(kUtf16le, kEveryModel, bytes, span, cut, 0, 2);
  out[1] = candidate(kUtf16be, kEveryModel, bytes, span, cut, 0, 2);
}

// The better of the two byte orders, where one reads as text (false where
// neither does). Both alike: little-endian, flagged, not a guess. weakly:
// a reading that decodes cleanly and reads better as text than as bytes is
// answered too, as a close call: text that decodes is not binary.
bool by_utf16(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows, bool weakly) {
  Candidate order[2];
  read_utf16(bytes, size, more_follows, order);
  // Weakly: it decodes, reads better as text than as bytes, and no more
  // than one character in two is one that no text holds (a catalogue's
  // message may begin with a BEL; a run of zero bytes is no text).
  const auto counts = [weakly](const Candidate& c) {
    const bool decodes = c.reading.clean && c.evidence > 0 &&
                         c.reading.score.impossible * 2 < characters(c.reading);
    return c.reading.clean && (c.text || (weakly && decodes));
  };
  const bool little_counts = counts(order[0]);
  const bool big_counts = counts(order[1]);
  if (!little_counts && !big_counts) return false;
  const bool big_wins = big_counts && (!little_counts || ahead(order[1], order[0]));
  const Candidate& best = order[big_wins ? 1 : 0];
  const Candidate& other = order[big_wins ? 0 : 1];
  answer_with(deep, best, other.reading.clean ? &other : nullptr);
  deep.byte_order = other.reading.clean && deep.close;
  deep.close = !deep.byte_order && deep.close;
  return true;
}

// The readings that decoded cleanly, the best first.
struct Found {
  Candidate each[std::size(kFamilies) + 3];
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

void reject(Deep& deep, Found& found, const Candidate& c, size_t skipped) {
  if (deep.rejected_count < std::size(deep.rejected)) {
    deep.rejected[deep.rejected_count++] = {c.charset, skipped + c.reading.decoded};
  }
  if (bits(c.evidence) >= kUncleanEvidence &&
      (found.unclean.charset == nullptr || c.evidence > found.unclean.evidence)) {
    found.unclean = c;
  }
}

void add_or_reject(Deep& deep, Found& found, const Candidate& c, size_t skipped) {
  if (c.reading.clean) {
    add(found, c);
  } else {
    reject(deep, found, c, skipped);
  }
}

// What the text after the leading ASCII is to be read from.
struct Text {
  const uint8_t* bytes;
  size_t size;
  bool cut;         // more follows the size
  uint32_t before;  // the ASCII character before it, or 0
  size_t skipped;   // the ASCII before it
  int32_t skipped_cost;  // what it costs as ASCII
};

// Whether Big5 bytes hold a character of the rows that Big5's readers read
// apart: C6A1 to C8FE (ETEN's kana and Cyrillic, Python's and Java's Big5;
// private use in glibc's BIG5; other symbols and kana in HKSCS) and F9FE.
bool in_disputed_big5_rows(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] < 0x81) continue;
    const uint8_t lead = bytes[i];
    const uint8_t trail = bytes[++i];
    if ((lead == 0xC6 && trail >= 0xA1) || lead == 0xC7 || lead == 0xC8 ||
        (lead == 0xF9 && trail == 0xFE)) {
      return true;
    }
  }
  return false;
}

// Whether Big5 bytes hold a character of F9D6 to F9FD: ETEN's box drawing
// and seven Han characters (裏 F9D8), which glibc's BIG5 and BIG5-HKSCS
// read alike and Python's Big5 not at all.
bool in_eten_row(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] < 0x81) continue;
    if (bytes[i] == 0xF9 && bytes[i + 1] >= 0xD6 && bytes[i + 1] <= 0xFD) return true;
    ++i;
  }
  return false;
}

Candidate read_text(const Charset& charset, Models models, const Text& text, size_t size) {
  const bool cut = text.cut || size < text.size;
  return candidate(charset, models, text.bytes, size, cut, text.before, 1, text.skipped_cost);
}

// The family's reading: its charset's, or the wider one's where that
// decodes what the narrower does not (or gives characters where it gives
// only private use).
Candidate read_family(const Family& family, const Text& text, size_t size) {
  Candidate c = read_text(*family.charset, family.models, text, size);
  const bool private_use = c.reading.kinds[static_cast<int>(Kind::private_use)] > 0;
  if (family.wider != nullptr && (!c.reading.clean || private_use)) {
    const Candidate wider = read_text(*family.wider, family.models, text, size);
    if (wider.reading.clean && (!c.reading.clean || ahead(wider, c))) c = wider;
  }
  if (family.charset != &kBig5) return c;
  // Where Big5's readers part, neither of glibc's two gives what the others
  // read: the answer says so rather than write one of them. Where only
  // Python's lacks the characters, the answer is the name that every
  // reader reads them by.
  if ((private_use || c.charset == &kBig5Hkscs) && in_disputed_big5_rows(text.bytes, size)) {
    c.disputed = c.charset == &kBig5 ? &kBig5Hkscs : &kBig5;
  } else if (c.charset == &kBig5 && c.reading.clean && in_eten_row(text.bytes, size)) {
    const Candidate wider = read_text(kBig5Hkscs, family.models, text, size);
    if (wider.reading.clean) c = wider;
  }
  return c;
}

// Readings that tie: the library's scores, which rate GBK against Big5,
// break it.
void break_tie(Deep& deep, const Text& text, Found& found) {
  if (found.count < 2 || found.each[0].cost != found.each[1].cost) return;
  const auto count = static_cast<uint32_t>(text.size < TXT_SAMPLE_SIZE ? text.size : TXT_SAMPLE_SIZE);
  deep.scored = true;
  deep.scores = txt_score_sample(text.bytes, count);
  for (size_t i = 0; i < 2; ++i) {
    Candidate& c = found.each[i];
    if (c.charset == &kGbk || c.charset == &kGb18030) c.tie = deep.scores.gbk;
    if (c.charset == &kBig5 || c.charset == &kBig5Hkscs) c.tie = deep.scores.big5;
  }
  if (ahead(found.each[1], found.each[0])) std::swap(found.each[0], found.each[1]);
}

// A wrong charset mostly fails, or falls far behind, within the first
// kGlance bytes; only those still close to the best read on to the span.
constexpr size_t kGlance = 512;
constexpr int32_t kBehind = 64 * kQuarters;

// The readings tried after the leading ASCII: each family's, UTF-8's, and
// UTF-16's in either byte order from the first byte (over the same bytes).
constexpr size_t kUtf8Reader = std::size(kFamilies);
constexpr size_t kUtf16leReader = kUtf8Reader + 1;
constexpr size_t kReaders = kUtf16leReader + 2;

// Reader i's reading of the text's first size bytes (UTF-16's: of the
// bytes from the input's first on, up to the same place).
// models: for UTF-8 and UTF-16, the models to read by (any language's,
// or the one that read best at a glance).
Candidate read_with(size_t i, const Text& text, size_t size, Models models = kEveryModel) {
  if (i < std::size(kFamilies)) return read_family(kFamilies[i], text, size);
  if (i == kUtf8Reader) return read_text(kUtf8, models, text, size);
  const uint8_t* start = text.bytes - text.skipped;
  const Charset& charset = i == kUtf16leReader ? kUtf16le : kUtf16be;
  return candidate(charset, models, start, text.skipped + size, text.cut || size < text.size, 0,
                   2);
}

// A long head without a zero byte nor one above 0x7F is not UTF-16 of any
// text: UTF-16 is read where the head is short and the size may be its.
bool may_be_utf16(const Text& text) {
  const size_t read = text.skipped + text.size;
  return text.skipped <= kGlance && read >= 2 && (read % 2 == 0 || text.cut);
}

void read_all(Deep& deep, const Text& text, Found& found) {
  const size_t glance = text.size < kGlance ? text.size : kGlance;
  const size_t readers = may_be_utf16(text) ? kReaders : kUtf16leReader;
  Candidate each[kReaders];
  int32_t best = INT32_MAX;
  for (size_t i = 0; i < readers; ++i) {
    each[i] = read_with(i, text, glance);
    if (each[i].reading.clean && each[i].cost < best) best = each[i].cost;
  }
  bool read_on[kReaders] = {};
  int32_t best_read_on = INT32_MAX;
  for (size_t i = 0; i < readers; ++i) {
    if (!each[i].reading.clean || glance == text.size || each[i].cost > best + kBehind) continue;
    // Read on by the language it reads as at a glance, not by every one.
    each[i] = read_with(i, text, text.size, bit(each[i].model));
    read_on[i] = true;
    if (each[i].reading.clean && each[i].cost < best_read_on) best_read_on = each[i].cost;
  }
  for (size_t i = 0; i < readers; ++i) {
    Candidate& c = each[i];
    // Left behind at a glance: at least as far behind the best over the span.
    if (c.reading.clean && !read_on[i] && glance < text.size && best_read_on != INT32_MAX) {
      c.cost += best_read_on - best;
    }
    if (i >= kUtf16leReader) {
      if (c.reading.clean) add(found, c);  // UTF-16 fails all the time: no rejection to name
    } else {
      add_or_reject(deep, found, c, text.skipped);
    }
  }
}

// GB18030's four-byte sequences, HKSCS's and CP949's own characters may
// come anywhere in a text: where GBK, Big5 or EUC-KR won on the span, the
// rest of what was read must decode too, or the wider charset takes over
// where it does.
void check_the_rest(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  const Charset* wider = nullptr;
  for (const Family& family : kFamilies) {
    if (family.charset == deep.charset) wider = family.wider;
  }
  const size_t done = deep.skipped + kDecodeSpan;
  if (wider == nullptr || done >= size) return;
  if (decodes(deep.charset->charset, bytes + done, size - done, more_follows)) return;
  const uint8_t* text = bytes + deep.skipped;
  if (decodes(wider->charset, text, size - deep.skipped, more_follows)) deep.charset = wider;
}

// The text after the leading ASCII: the reading that reads most like text,
// UTF-16's from the first byte among them.
void settle(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  const size_t rest = size - deep.skipped;
  const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
  const Text text{bytes + deep.skipped, span, span < rest || more_follows,
                  deep.skipped > 0 ? bytes[deep.skipped - 1] : 0u, deep.skipped,
                  bytes_cost(bytes, deep.skipped)};

  // Text in GBK or Big5 is hardly ever valid UTF-8 past a character or two,
  // so valid UTF-8 with a few sequences is UTF-8 whatever the rest say.
  if (sequences_tell(text.bytes, span) && decodes(kUtf8.charset, text.bytes, span, text.cut)) {
    deep.charset = &kUtf8;
    deep.how = How::utf8;
    return;
  }
  Found found{};
  read_all(deep, text, found);
  break_tie(deep, text, found);
  if (found.count > 0 && found.each[0].text) {
    const Candidate& best = found.each[0];
    const Candidate* second = found.count > 1 ? &found.each[1] : nullptr;
    answer_with(deep, best, second);
    if (is_utf16(best.charset)) {
      deep.skipped = 0;
      deep.byte_order = deep.close && second != nullptr && is_utf16(second->charset);
      deep.close = deep.close && !deep.byte_order;
      return;
    }
    check_the_rest(deep, bytes, size, more_follows);
    return;
  }
  if (found.unclean.charset != nullptr &&
      (found.count == 0 || found.unclean.evidence > found.each[0].evidence)) {
    answer_with(deep, found.unclean, nullptr);
    deep.unclean = true;
    return;
  }
  deep.charset = &kUnknown;
  deep.how = How::unknown;
}

// Bytes all below 0x80 and without a zero: UTF-16 where a byte order reads
// as text and costs clearly less than the bytes as ASCII.
bool by_utf16_over_ascii(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  if (size < 2 || (size % 2 != 0 && !more_follows)) return false;
  Candidate order[2];
  read_utf16(bytes, size, more_follows, order);
  const Candidate& best = ahead(order[1], order[0]) ? order[1] : order[0];
  const Candidate& other = &best == &order[0] ? order[1] : order[0];
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  const int32_t as_ascii = bytes_cost(bytes, span);
  if (!best.reading.clean || !best.text || best.cost >= as_ascii) return false;
  if (bits(as_ascii - best.cost) < kCloseBits) {
    // Read as UTF-16, the bytes cost less, but not clearly: ASCII, as a
    // close call with it.
    deep.runner_up = best.charset;
    deep.margin = bits(as_ascii - best.cost);
    deep.close = true;
    return true;
  }
  answer_with(deep, best, other.reading.clean ? &other : nullptr);
  deep.byte_order = other.reading.clean && deep.close;
  // A few units could as well be a few ASCII letters.
  deep.close = (deep.close && !deep.byte_order) || size < 8;
  return true;
}

// --- UTF-32 without a mark -------------------------------------------------

// Whether the bytes' first units have the form of UTF-32 in one byte order:
// code points up to U+10FFFF, so the top byte zero and the next at most 0x10.
bool utf32_shaped(const uint8_t* bytes, size_t size, bool big) {
  const size_t units = (size < kHead ? size : kHead) / 4;
  if (units == 0) return false;
  for (size_t i = 0; i < units; ++i) {
    const uint8_t* unit = bytes + 4 * i;
    const uint8_t top = big ? unit[0] : unit[3];
    const uint8_t plane = big ? unit[1] : unit[2];
    if (top != 0 || plane > 0x10) return false;
  }
  return true;
}

// UTF-32 of either byte order, where its units have the form and read as
// text: UTF-16 and binary data hardly ever have every fourth byte zero.
bool by_utf32(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  if (size % 4 != 0 && !more_follows) return false;
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  for (const bool big : {false, true}) {
    if (!utf32_shaped(bytes, size, big)) continue;
    const Charset& charset = big ? kUtf32be : kUtf32le;
    // The form is the evidence: every unit a code point, hardly any of them
    // one that text does not hold (a control, private use, an unassigned
    // block).
    const Candidate c = candidate(charset, kEveryModel, bytes, span, true, 0, 4);
    if (!c.reading.clean || !c.text) continue;
    answer_with(deep, c, nullptr);
    return true;
  }
  return false;
}

// --- 7-bit charsets with escape sequences ----------------------------------

struct Escaped {
  const Charset* charset;
  Models models;
  size_t at;  // where its first designation starts
};

// The charset whose designation sequence comes first in the bytes: ESC $ B
// (or @, or ESC $ ( D) is ISO-2022-JP, ESC $ ) C ISO-2022-KR, ESC $ ) A,
// ESC $ ) G and ESC $ * H ISO-2022-CN; null for none.
Escaped escaped_charset(const uint8_t* bytes, size_t size) {
  for (const uint8_t* at = bytes; (at = static_cast<const uint8_t*>(
                                       memchr(at, 0x1B, size - static_cast<size_t>(at - bytes)))) !=
                                  nullptr;
       ++at) {
    const auto offset = static_cast<size_t>(at - bytes);
    if (offset + 3 >= size) break;
    if (at[1] != '$') continue;
    if (at[2] == 'B' || at[2] == '@' || (at[2] == '(' && at[3] == 'D')) {
      return {&kIso2022Jp, bit(Model::japanese), offset};
    }
    if (at[2] == ')' && at[3] == 'C') return {&kIso2022Kr, bit(Model::korean), offset};
    if ((at[2] == ')' && (at[3] == 'A' || at[3] == 'G')) || (at[2] == '*' && at[3] == 'H')) {
      return {&kIso2022Cn, bit(Model::simplified) | bit(Model::traditional), offset};
    }
  }
  return {nullptr, 0, size};
}

// 7-bit text that escape sequences switch to a double-byte set: the
// charset they name, where its decoding reads as text of its language.
// The escapes may come anywhere in what was read (after pages of ASCII):
// the decoding starts at the first, and ASCII before it reads the same.
bool by_escapes(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  Candidate c{};
  if (const Escaped escaped = escaped_charset(bytes, size); escaped.charset != nullptr) {
    const size_t rest = size - escaped.at;
    const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
    c = candidate(*escaped.charset, escaped.models, bytes + escaped.at, span,
                  span < rest || more_follows, 0, 0);
  } else if (const void* run = memmem(bytes, size, "~{", 2); run != nullptr) {
    // HZ: its runs unwrapped into the GB2312 bytes they stand for.
    const auto at = static_cast<size_t>(static_cast<const uint8_t*>(run) - bytes);
    const size_t rest = size - at;
    const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
    uint8_t gb2312[kDecodeSpan];
    HzState state{false};
    const Unwrapped unwrapped = hz_unwrap(state, bytes + at, span, gb2312, nullptr);
    if (unwrapped.end == HzEnd::invalid) return false;
    constexpr Charset kGb2312 = {0, "GB2312", "GB2312", "GB2312"};
    c = candidate(kGb2312, bit(Model::simplified), gb2312, unwrapped.put, true);
    c.charset = &kHz;
  } else {
    return false;
  }
  // The escapes themselves say the charset, where it decodes to more than
  // ASCII: ASCII text does not hold them. A decoding that does not read as
  // text (a rare character or two) is a close call all the same.
  if (!c.reading.clean || beyond_ascii(c.reading) == 0) return false;
  answer_with(deep, c, nullptr);
  deep.close = !c.text;
  return true;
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
  // Where the bytes beyond ASCII start (size for none); with zero bytes,
  // no text of bytes at all.
  size_t text_at = facts.first_high;
  if (text_at == head && facts.zeros == 0) text_at = head + first_high(bytes + head, size - head);
  // Before the test for bytes text does not hold: ISO-2022-KR shifts with
  // SO and SI.
  if (text_at == size && facts.zeros == 0) {
    Deep deep = answer(kAscii, How::text, size);
    if (by_escapes(deep, bytes, size, more_follows)) return deep;
  }
  if (holds_non_text(facts)) {
    Deep deep = answer(kBinary, How::binary, size);
    if (!by_utf32(deep, bytes, size, more_follows)) by_utf16(deep, bytes, size, more_follows, true);
    return deep;
  }
  if (text_at == size) {
    // UTF-16 of kana and Han whose bytes are all below 0x80 has no zero
    // byte: it is that where it reads as text and clearly better than the
    // ASCII does.
    Deep deep = answer(kAscii, How::ascii, size);
    if (by_utf16_over_ascii(deep, bytes, size, more_follows)) return deep;
    deep = answer(kAscii, How::ascii, size);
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

bool reads_surely_as_chinese(const Charset& charset, const uint8_t* bytes, size_t size, bool cut) {
  if (&charset != &kGbk && &charset != &kBig5) return false;
  const Model model = &charset == &kGbk ? Model::simplified : Model::traditional;
  const Candidate c = candidate(charset, bit(model), bytes, size, cut);
  // Chinese text costs a few bits a character under its model, far less
  // than its two bytes as bytes (16 bits); another text read as GBK or
  // Big5, nearly as much as its bytes or more.
  const auto beyond = static_cast<int32_t>(beyond_ascii(c.reading));
  return c.reading.clean && c.reading.score.impossible == 0 && beyond >= 8 &&
         c.evidence >= kSureBitsPerCharacter * kQuarters * beyond;
}

bool is_weak(const Deep& deep) {
  return deep.charset == &kEmpty || deep.charset == &kBinary || deep.charset == &kUnknown ||
         deep.ascii_only || deep.byte_order || deep.close || deep.unclean;
}

}  // namespace vellora::tool
