#include "tools/judge/deep.h"

#include <stdint.h>
#include <string.h>

#include <iterator>
#include <utility>

#include "tools/judge/facts.h"
#include "tools/judge/hz.h"
#include "tools/judge/kinds.h"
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

// A byte charset's answer that rests on fewer characters than this is a
// close call, whatever it leads by, and so is one that leads no reading
// (none other decodes) by kClose: another script's accented letter before
// an ASCII letter pairs up into a valid character or two as often (Polish
// "plików" is GBK "plik體"), and a few of them into rare characters that
// only the prior holds up.
constexpr uint32_t kFewest = 3;

// A reading that does not decode whole stands only on this many
// characters' worth before its first bad byte.
constexpr int32_t kUncleanEvidence = 12 * kPointsPerCharacter;

// What the deeper look is for, Chinese text, starts a character's worth
// ahead: where the text says little, and nothing in it says that the
// reading is wrong, a Chinese reading wins it.
constexpr int32_t kChinesePrior = kPointsPerCharacter;

// A charset, and the charset that decodes more where it does not (GB18030
// beyond GBK, HKSCS beyond Big5, CP949 beyond EUC-KR).
struct Family {
  const Charset* charset;
  const Charset* wider;
  Language language;
};

constexpr Family kFamilies[] = {
    {&kGbk, &kGb18030, Language::chinese},    {&kBig5, &kBig5Hkscs, Language::chinese},
    {&kShiftJis, nullptr, Language::japanese}, {&kEucJp, nullptr, Language::japanese},
    {&kEucKr, &kCp949, Language::korean},
};

struct Candidate {
  const Charset* charset;
  Reading reading;
  Weight weight;
  int32_t points;  // the weight's, and the prior's
  bool text;       // the points say text of its language
  int32_t tie;     // the library's score, which breaks a tie between GBK and Big5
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

// ASCII text spaces its words and ends its lines: a byte in 32 or more is
// a space, tab or line end (one in 8, or 4, in a few words). UTF-16 of kana and Han below 0x80 has such
// bytes only where a character's code has them (上 is 0A 4E).
bool spaced_as_ascii(const uint8_t* bytes, size_t size) {
  const size_t n = size < kHead ? size : kHead;
  size_t spaces = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    spaces += b == ' ' || b == '\n' || b == '\r' || b == '\t';
  }
  return spaces * (n < 64 ? 4 : n < 256 ? 8 : 32) >= n;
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

Candidate candidate(const Charset& charset, Language language, const uint8_t* bytes, size_t size,
                    bool cut, uint32_t before = 0) {
  Candidate c{&charset, read_as(charset.charset, bytes, size, cut, before), {}, 0, false, 0,
              nullptr};
  c.weight = weigh(c.reading, language);
  const bool doubted = language != Language::chinese || c.weight.against;
  c.points = c.weight.points + (doubted ? 0 : kChinesePrior);
  // A well-formed UTF-8 sequence is itself a sign: other charsets' text
  // seldom makes one.
  if (language == Language::utf8 && c.reading.clean) {
    c.points += kPointsPerCharacter * static_cast<int32_t>(beyond_ascii(c.reading));
  }
  c.text = c.points > 0 || (!doubted && c.points == 0);
  return c;
}

bool ahead(const Candidate& a, const Candidate& b) {
  return a.points > b.points || (a.points == b.points && a.tie > b.tie);
}

// The answer the best reading gives, beside the best other clean one.
void answer_with(Deep& deep, const Candidate& best, const Candidate* second) {
  deep.charset = best.charset;
  deep.how = How::text;
  deep.runner_up = second != nullptr ? second->charset : nullptr;
  deep.margin = second != nullptr ? best.points - second->points : best.points;
  deep.close = second != nullptr && deep.margin < kClose;
  if (best.disputed != nullptr) {
    deep.runner_up = best.disputed;
    deep.margin = 0;
    deep.close = true;
  }
}

// The better of the two byte orders, where one reads as text (false where
// neither does). Both alike: little-endian, flagged, not a guess.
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
  answer_with(deep, best, other.reading.clean ? &other : nullptr);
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

// What the text after the leading ASCII is to be read from.
struct Text {
  const uint8_t* bytes;
  size_t size;
  bool cut;         // more follows the size
  uint32_t before;  // the ASCII character before it, or 0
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

// The characters of CP949 bytes beyond EUC-KR's: a lead byte or a trail
// byte below 0xA1. Korean text holds few (똠, 햏); Shift_JIS and others
// read as CP949 give them all the time.
int32_t cp949_extension(const uint8_t* bytes, size_t size) {
  int32_t found = 0;
  for (size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] < 0x81) continue;
    found += bytes[i] < 0xA1 || bytes[i + 1] < 0xA1;
    ++i;
  }
  return found;
}

// Another script's accented letter inside a Latin word: a byte above 0x7F
// between two ASCII letters ("plików", "Límite"). The charsets whose
// second bytes may be ASCII letters read it and the letter after it as
// one character (GBK's 體); CJK text seldom has one there. Bytes are taken
// as double-byte characters are, so that the second byte of one (Big5's
// ─ is A2 77) is no letter before the next.
int32_t accents_in_words(const uint8_t* bytes, size_t size) {
  int32_t found = 0;
  bool letter_before = false;
  for (size_t i = 0; i < size;) {
    if (bytes[i] < 0x80) {
      letter_before = is_ascii_letter(bytes[i]);
      ++i;
      continue;
    }
    found += letter_before && i + 1 < size && is_ascii_letter(bytes[i + 1]);
    letter_before = false;
    i += 2;
  }
  return found;
}

bool takes_ascii_trail_bytes(const Charset* charset) {
  return charset == &kGbk || charset == &kGb18030 || charset == &kBig5 ||
         charset == &kBig5Hkscs || charset == &kShiftJis || charset == &kCp949;
}

// The family's reading: its charset's, or the wider one's where that
// decodes what the narrower does not (or gives characters where it gives
// only private use).
Candidate read_family(const Family& family, const Text& text, size_t size, int32_t accents) {
  const bool cut = text.cut || size < text.size;
  Candidate c = candidate(*family.charset, family.language, text.bytes, size, cut, text.before);
  const bool private_use = c.reading.kinds[static_cast<int>(Kind::private_use)] > 0;
  if (family.wider != nullptr && (!c.reading.clean || private_use)) {
    Candidate wider = candidate(*family.wider, family.language, text.bytes, size, cut, text.before);
    if (family.wider == &kCp949) {
      // Its own syllables earn as rare ones: 4 less 6.
      wider.points -= 6 * cp949_extension(text.bytes, size);
      wider.text = wider.text && wider.points > 0;
    }
    if (wider.reading.clean && (!c.reading.clean || wider.points > c.points)) c = wider;
  }
  if (accents > 0 && takes_ascii_trail_bytes(c.charset)) {
    // Each such character earns as a wrong decoding's: two characters' worth less.
    c.points -= 2 * kPointsPerCharacter * accents;
    c.text = c.text && c.points > 0;
  }
  if (family.charset != &kBig5) return c;
  // Where Big5's readers part, neither of glibc's two gives what the others
  // read: the answer says so rather than write one of them. Where only
  // Python's lacks the characters, the answer is the name that every
  // reader reads them by.
  if ((private_use || c.charset == &kBig5Hkscs) && in_disputed_big5_rows(text.bytes, size)) {
    c.disputed = c.charset == &kBig5 ? &kBig5Hkscs : &kBig5;
  } else if (c.charset == &kBig5 && c.reading.clean && in_eten_row(text.bytes, size)) {
    const Candidate wider =
        candidate(kBig5Hkscs, family.language, text.bytes, size, cut, text.before);
    if (wider.reading.clean) c = wider;
  }
  return c;
}

// Readings that tie: the library's scores, which rate GBK against Big5,
// break it.
void break_tie(Deep& deep, const Text& text, Found& found) {
  if (found.count < 2 || found.each[0].points != found.each[1].points) return;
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
constexpr int32_t kBehind = 8 * kPointsPerCharacter;

void read_families(Deep& deep, const Text& text, Found& found) {
  const size_t glance = text.size < kGlance ? text.size : kGlance;
  const int32_t accents_glanced = accents_in_words(text.bytes, glance);
  const int32_t accents = glance < text.size ? accents_in_words(text.bytes, text.size)
                                             : accents_glanced;
  Candidate first[std::size(kFamilies)];
  int32_t best = INT32_MIN;
  for (size_t i = 0; i < std::size(kFamilies); ++i) {
    first[i] = read_family(kFamilies[i], text, glance, accents_glanced);
    if (first[i].reading.clean && first[i].points > best) best = first[i].points;
  }
  for (size_t i = 0; i < std::size(kFamilies); ++i) {
    Candidate c = first[i];
    if (c.reading.clean && glance < text.size && c.points >= best - kBehind) {
      c = read_family(kFamilies[i], text, text.size, accents);
    }
    if (c.reading.clean) {
      add(found, c);
    } else {
      reject(deep, found, c);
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

// The text after the leading ASCII: the reading that reads most like text.
void settle(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  const size_t rest = size - deep.skipped;
  const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
  const Text text{bytes + deep.skipped, span, span < rest || more_follows,
                  deep.skipped > 0 ? bytes[deep.skipped - 1] : 0u};

  // Text in GBK or Big5 is hardly ever valid UTF-8 past a character or two,
  // so valid UTF-8 with a few sequences is UTF-8 whatever the rest say.
  if (sequences_tell(text.bytes, span) && decodes(kUtf8.charset, text.bytes, span, text.cut)) {
    deep.charset = &kUtf8;
    deep.how = How::utf8;
    return;
  }
  const Candidate utf8 = candidate(kUtf8, Language::utf8, text.bytes, span, text.cut);
  Found found{};
  if (utf8.reading.clean) {
    add(found, utf8);
  } else {
    reject(deep, found, utf8);
  }
  read_families(deep, text, found);
  break_tie(deep, text, found);
  if (found.count > 0 && found.each[0].text) {
    const Candidate& best = found.each[0];
    answer_with(deep, best, found.count > 1 ? &found.each[1] : nullptr);
    if (best.charset != &kUtf8) {
      deep.close = deep.margin < kClose || best.weight.weighed < kFewest;
    }
    check_the_rest(deep, bytes, size, more_follows);
    return;
  }
  // UTF-16 without a zero byte holds no ASCII: text spaced as ASCII text
  // (Latin with accents) is not it.
  if (!spaced_as_ascii(bytes, size) && by_utf16(deep, bytes, size)) {
    deep.skipped = 0;
    return;
  }
  if (found.count == 0 && found.unclean.charset != nullptr) {
    answer_with(deep, found.unclean, nullptr);
    deep.unclean = true;
    return;
  }
  deep.charset = &kUnknown;
  deep.how = How::unknown;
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
bool by_utf32(Deep& deep, const uint8_t* bytes, size_t size) {
  const size_t span = size < kDecodeSpan ? size : kDecodeSpan;
  for (const bool big : {false, true}) {
    if (!utf32_shaped(bytes, size, big)) continue;
    const Charset& charset = big ? kUtf32be : kUtf32le;
    // The form is the evidence: every unit a code point. Where they read as
    // text, or hold nothing that text does not (a control, private use, an
    // unassigned block), it is UTF-32; a few units only are a close call.
    const Candidate c = candidate(charset, Language::utf16, bytes, span, true);
    if (!c.reading.clean || (!c.text && c.weight.against)) continue;
    answer_with(deep, c, nullptr);
    deep.close = characters(c.reading) < kFewest;
    return true;
  }
  return false;
}

// --- 7-bit charsets with escape sequences ----------------------------------

struct Escaped {
  const Charset* charset;
  Language language;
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
      return {&kIso2022Jp, Language::japanese, offset};
    }
    if (at[2] == ')' && at[3] == 'C') return {&kIso2022Kr, Language::korean, offset};
    if ((at[2] == ')' && (at[3] == 'A' || at[3] == 'G')) || (at[2] == '*' && at[3] == 'H')) {
      return {&kIso2022Cn, Language::chinese, offset};
    }
  }
  return {nullptr, Language::chinese, size};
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
    c = candidate(*escaped.charset, escaped.language, bytes + escaped.at, span,
                  span < rest || more_follows);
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
    c = candidate(kGb2312, Language::chinese, gb2312, unwrapped.put, true);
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
    if (!by_utf32(deep, bytes, size)) by_utf16(deep, bytes, size);
    return deep;
  }
  if (text_at == size) {
    Deep deep = answer(kAscii, How::ascii, size);
    // UTF-16 of kana and Han whose bytes are all below 0x80 has no zero
    // byte, and few spaces or line ends, which ASCII text is full of.
    if (!spaced_as_ascii(bytes, size) && by_utf16(deep, bytes, size)) {
      // A few units could as well be a few ASCII letters.
      deep.close = deep.close || size < 8;
      return deep;
    }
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
  const Candidate c = candidate(charset, Language::chinese, bytes, size, cut);
  // Chinese text earns two or three points a character (most of them
  // common ones); other text read as GBK or Big5 far less: EUC-KR read as
  // GBK is common characters one time in four, under a point a character.
  const auto weighed = static_cast<int32_t>(c.weight.weighed);
  return c.reading.clean && !c.weight.against && weighed >= 8 &&
         2 * c.weight.points >= 3 * weighed;
}

bool is_weak(const Deep& deep) {
  return deep.charset == &kEmpty || deep.charset == &kBinary || deep.charset == &kUnknown ||
         deep.ascii_only || deep.byte_order || deep.close || deep.unclean;
}

}  // namespace vellora::tool
