#include "tools/judge/deep.h"

#include "tools/judge/facts.h"
#include "tools/judge/transcode.h"

namespace vellora::tool {
namespace {

// Where zero bytes and other bytes that text does not hold are looked for:
// UTF-16 text has them from its first line on.
constexpr size_t kHead = 4096;

// How much the strict decode takes: enough to meet a Big5 text's first
// GBK-only trail byte, little enough to stay cheap.
constexpr size_t kDecodeSpan = 8 * 1024;

// Whether bytes hold at least n UTF-8 lead bytes of multibyte sequences.
bool sequences_at_least(const uint8_t* bytes, size_t size, size_t n) {
  size_t found = 0;
  for (size_t i = 0; i < size && found < n; ++i) found += bytes[i] >= 0xC2 && bytes[i] <= 0xF4;
  return found >= n;
}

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

// Bytes that hold what text does not: UTF-16 where a byte order reads as
// text, else BINARY.
Deep by_zeros(const uint8_t* bytes, size_t head, size_t size) {
  const Utf16 utf16 = utf16_reading(bytes, head);
  if (!utf16.text) return answer(kBinary, How::binary, size);
  Deep deep = answer(utf16.order == Order::big ? kUtf16be : kUtf16le, How::zeros, size);
  deep.byte_order = utf16.order == Order::unclear;
  return deep;
}

struct Candidate {
  const Charset* charset;
  int32_t score;
};

// GBK, UTF-8 and Big5, best score first; a tie goes to the earlier of them,
// as the library breaks its ties.
void rank(Candidate (&ranked)[3], const TxtScores& scores) {
  ranked[0] = {&kGbk, scores.gbk};
  ranked[1] = {&kUtf8, scores.utf8};
  ranked[2] = {&kBig5, scores.big5};
  for (size_t i = 1; i < 3; ++i) {
    for (size_t j = i; j > 0 && ranked[j].score > ranked[j - 1].score; --j) {
      const Candidate swap = ranked[j];
      ranked[j] = ranked[j - 1];
      ranked[j - 1] = swap;
    }
  }
}

// The text after the leading ASCII, scored, and settled by a strict decode.
void settle(Deep& deep, const uint8_t* text, size_t rest, bool more_follows) {
  const auto count = static_cast<uint32_t>(rest < TXT_SAMPLE_SIZE ? rest : TXT_SAMPLE_SIZE);
  deep.scored = true;
  deep.scores = txt_score_sample(text, count);
  deep.scores.unicode = 0;  // UTF-16 was ruled out by the zero bytes
  Candidate ranked[3];
  rank(ranked, deep.scores);

  const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
  const bool cut = span < rest || more_follows;
  // UTF-8 first: text in GBK or Big5 is hardly ever valid UTF-8 past a
  // character or two (its first bad byte comes early, so this costs
  // little), while the UTF-8 score knows no four-byte sequences. Valid
  // UTF-8 with a few sequences wins whatever the scores say.
  const size_t utf8_clean = clean_length(kUtf8.charset, text, span, cut);
  const bool utf8_wins = utf8_clean == span && sequences_at_least(text, span, 3);
  for (const Candidate& candidate : ranked) {
    const bool is_utf8 = candidate.charset == &kUtf8;
    if (utf8_wins && !is_utf8) continue;
    const size_t clean =
        is_utf8 ? utf8_clean : clean_length(candidate.charset->charset, text, span, cut);
    if (clean == span) {
      deep.charset = candidate.charset;
      deep.how = candidate.charset == ranked[0].charset ? How::scores : How::decode;
      return;
    }
    if (deep.rejected_count < 2) {
      deep.rejected[deep.rejected_count] = candidate.charset;
      deep.rejected_at[deep.rejected_count] = deep.skipped + clean;
      ++deep.rejected_count;
    }
  }
  // Nothing decodes cleanly: the best score stands, and says so.
  deep.charset = ranked[0].charset;
  deep.how = How::scores;
  deep.unclean = true;
  deep.rejected_count = 0;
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
    case How::zeros:
      return "zeros";
    case How::ascii:
      return "ascii";
    case How::scores:
      return "scores";
    case How::decode:
      return "decode";
  }
  return "?";
}

Deep deep_judge(const uint8_t* bytes, size_t size, bool more_follows) {
  if (size == 0) return answer(kEmpty, How::empty, 0);
  if (const Charset* marked = charset_of_mark(bytes, size)) return answer(*marked, How::mark, size);

  const size_t head = size < kHead ? size : kHead;
  const Facts facts = facts_of(bytes, head);
  if (holds_non_text(facts)) return by_zeros(bytes, head, size);

  size_t text_at = facts.first_high;
  if (text_at == head) text_at = head + first_high(bytes + head, size - head);
  if (text_at == size) {
    Deep deep = answer(kAscii, How::ascii, size);
    deep.ascii_only = more_follows;
    return deep;
  }
  // Every byte before text_at is ASCII, which is no lead byte in GBK, Big5
  // or UTF-8, so the text's characters start there.
  Deep deep = answer(kGbk, How::scores, size);
  deep.skipped = text_at;
  settle(deep, bytes + text_at, size - text_at, more_follows);
  return deep;
}

bool is_weak(const Deep& deep) {
  return deep.charset == &kEmpty || deep.charset == &kBinary || deep.ascii_only ||
         deep.byte_order || deep.unclean;
}

}  // namespace vellora::tool
