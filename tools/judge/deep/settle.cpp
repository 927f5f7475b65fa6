#include "tools/judge/deep/settle.h"

#include <iterator>
#include <utility>

#include "tools/judge/deep/candidate.h"
#include "tools/judge/deep/families.h"

namespace vellora::tool::deeper {
namespace {

// A reading that does not decode whole stands only where what it read
// before its first bad byte is this many bits' evidence.
constexpr int32_t kUncleanEvidence = 64;

// A wrong charset mostly fails, or falls far behind, within the first
// kGlance bytes; only those still close to the best read on to the span.
constexpr size_t kGlance = 512;
constexpr int32_t kBehind = 64 * kQuarters;

// The readings tried after the leading ASCII: each family's, UTF-8's, and
// UTF-16's in either byte order from the first byte (over the same bytes).
constexpr size_t kUtf8Reader = kFamilyCount;
constexpr size_t kUtf16leReader = kUtf8Reader + 1;
constexpr size_t kReaders = kUtf16leReader + 2;

// What valid UTF-8's multibyte sequences say: told, where there are enough
// for UTF-8 to be weighed at all: two of three or four bytes (CJK text in
// UTF-8), three with one of them, or eight of two bytes (other alphabets;
// a few GBK characters make two-byte ones: 只为 is "ֻΪ"). sure, where there
// are so many that no double-byte text keeps to UTF-8's form that long:
// fewer, and GBK's or Big5's characters may happen to, so the model weighs
// the UTF-8 reading against the others.
struct Sequences {
  bool told;
  bool sure;
};
constexpr size_t kSureSequences = 64;

Sequences utf8_sequences(const uint8_t* bytes, size_t size) {
  size_t two = 0;
  size_t longer = 0;
  for (size_t i = 0; i < size && two + longer < kSureSequences; ++i) {
    two += bytes[i] >= 0xC2 && bytes[i] <= 0xDF;
    longer += bytes[i] >= 0xE0 && bytes[i] <= 0xF4;
  }
  return {two >= 8 || longer >= 2 || (longer > 0 && two + longer >= 3),
          two + longer >= kSureSequences};
}

// The readings that decoded cleanly, the best first, and those that did
// not, in the readers' order.
struct Found {
  Candidate each[kReaders];
  size_t count;
  Candidate unclean[kReaders];
  size_t unclean_count;
};

void add(Found& found, const Candidate& c) {
  found.each[found.count++] = c;
  for (size_t i = found.count - 1; i > 0 && ahead(found.each[i], found.each[i - 1]); --i) {
    std::swap(found.each[i], found.each[i - 1]);
  }
}

void reject(Deep& deep, Found& found, const Candidate& c, size_t skipped) {
  if (deep.rejected_count < std::size(deep.rejected)) {
    deep.rejected[deep.rejected_count++] = {c.charset, skipped + c.reading.decoded};
  }
  found.unclean[found.unclean_count++] = c;
}

// The best reading as text of those that did not decode (no charset for
// none), where no clean one reads as text: each weighed by what it read
// before its first bad byte, read again (an unclean reading is not scored).
Candidate best_unclean(const Found& found, const Text& text) {
  Candidate best{};
  for (size_t i = 0; i < found.unclean_count; ++i) {
    const Candidate& c = found.unclean[i];
    Candidate weighed = read_text(*c.charset, c.reading.score.models, text, c.reading.decoded);
    weighed.reading = c.reading;
    weighed.disputed = c.disputed;
    if (bits(weighed.evidence) >= kUncleanEvidence &&
        (best.charset == nullptr || weighed.evidence > best.evidence)) {
      best = weighed;
    }
  }
  return best;
}

void add_or_reject(Deep& deep, Found& found, const Candidate& c, size_t skipped) {
  if (c.reading.clean) {
    add(found, c);
  } else {
    reject(deep, found, c, skipped);
  }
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

// Reader i's reading of the text's first size bytes (UTF-16's: of the
// bytes from the input's first on, up to the same place).
// models: for UTF-8 and UTF-16, the models to read by (any language's,
// or the one that read best at a glance).
Candidate read_with(size_t i, const Text& text, size_t size, Models models = kEveryModel) {
  if (i < kFamilyCount) return read_family(kFamilies[i], text, size);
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

}  // namespace

void settle(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  const size_t rest = size - deep.skipped;
  const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
  const Text text{bytes + deep.skipped, span, span < rest || more_follows,
                  deep.skipped > 0 ? bytes[deep.skipped - 1] : 0u, deep.skipped,
                  bytes_cost(bytes, deep.skipped)};

  // Text in GBK or Big5 is hardly ever valid UTF-8 past a few characters:
  // valid UTF-8 with many sequences is UTF-8 whatever the rest say, and
  // with a few, where no other reading reads better as text.
  const Sequences sequences = utf8_sequences(text.bytes, span);
  const bool utf8 = sequences.told && decodes(kUtf8.charset, text.bytes, span, text.cut);
  if (utf8 && sequences.sure) {
    deep.charset = &kUtf8;
    deep.how = How::utf8;
    return;
  }
  Found found{};
  read_all(deep, text, found);
  break_tie(deep, text, found);
  if (utf8 && (found.count == 0 || !found.each[0].text || found.each[0].charset == &kUtf8)) {
    deep.rejected_count = 0;  // as where the sequences alone tell
    deep.charset = &kUtf8;
    deep.how = How::utf8;
    return;
  }
  if (found.count > 0 && found.each[0].text) {
    const Candidate& best = found.each[0];
    const Candidate* second = found.count > 1 ? &found.each[1] : nullptr;
    if (is_utf16(best.charset)) {
      answer_utf16(deep, best, second);
      return;
    }
    answer_with(deep, best, second);
    check_the_rest(deep, bytes, size, more_follows);
    return;
  }
  const Candidate unclean = best_unclean(found, text);
  if (unclean.charset != nullptr &&
      (found.count == 0 || unclean.evidence > found.each[0].evidence)) {
    answer_with(deep, unclean, nullptr);
    deep.unclean = true;
    return;
  }
  deep.charset = &kUnknown;
  deep.how = How::unknown;
}

}  // namespace vellora::tool::deeper
