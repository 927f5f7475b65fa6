#include "tools/deep.h"

#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"
#include "tools/text_facts.h"
#include "tools/transcode.h"

namespace {

// Where zero and control bytes are looked for: UTF-16 text has them from
// its first line on.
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

ToolDeep answer(const ToolCharset& charset, ToolHow how, size_t read) {
  ToolDeep deep{};
  deep.charset = &charset;
  deep.how = how;
  deep.read = read;
  deep.clean = true;
  return deep;
}

}  // namespace

const char* tool_how_name(ToolHow how) {
  switch (how) {
    case ToolHow::empty:
      return "empty";
    case ToolHow::mark:
      return "mark";
    case ToolHow::binary:
      return "binary";
    case ToolHow::zeros:
      return "zeros";
    case ToolHow::ascii:
      return "ascii";
    case ToolHow::scores:
      return "scores";
    case ToolHow::decode:
      return "decode";
  }
  return "?";
}

ToolDeep tool_deep_judge(const uint8_t* bytes, size_t size, bool more_follows) {
  if (size == 0) return answer(TOOL_EMPTY, ToolHow::empty, 0);
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return answer(TOOL_UTF16LE, ToolHow::mark, size);
  }
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    return answer(TOOL_UTF16BE, ToolHow::mark, size);
  }
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return answer(TOOL_UTF8, ToolHow::mark, size);
  }

  const size_t head = size < kHead ? size : kHead;
  const ToolFacts facts = tool_facts_of(bytes, head);
  if (facts.zeros > 0 || facts.controls * 20 > head) {
    const ToolUtf16 utf16 = tool_utf16_reading(bytes, head);
    if (!utf16.text) return answer(TOOL_BINARY, ToolHow::binary, size);
    ToolDeep deep = answer(utf16.order == ToolOrder::big ? TOOL_UTF16BE : TOOL_UTF16LE,
                           ToolHow::zeros, size);
    deep.byte_order = utf16.order == ToolOrder::unclear;
    return deep;
  }

  size_t first_high = facts.first_high;
  if (first_high == head) first_high = head + tool_facts_of_high(bytes + head, size - head);
  if (first_high == size) {
    ToolDeep deep = answer(TOOL_ASCII, ToolHow::ascii, size);
    deep.ascii_only = more_follows;
    return deep;
  }

  // Every byte before first_high is ASCII, which is no lead byte in GBK,
  // Big5 or UTF-8, so the text's characters start there.
  const uint8_t* text = bytes + first_high;
  const size_t rest = size - first_high;
  const auto count = static_cast<uint32_t>(rest < TXT_SAMPLE_SIZE ? rest : TXT_SAMPLE_SIZE);
  txt_type_init();
  TxtScores scores{};
  scores.gbk = txt_gbk_score(text, count);
  scores.utf8 = txt_utf8_score(text, count);
  scores.big5 = txt_big5_score(text, count);

  // Best score first; a tie goes to the earlier of GBK, UTF-8, Big5, as the
  // library breaks its ties.
  struct Candidate {
    const ToolCharset* charset;
    int32_t score;
  };
  Candidate ranked[] = {{&TOOL_GBK, scores.gbk}, {&TOOL_UTF8, scores.utf8},
                        {&TOOL_BIG5, scores.big5}};
  for (size_t i = 1; i < 3; ++i) {
    for (size_t j = i; j > 0 && ranked[j].score > ranked[j - 1].score; --j) {
      const Candidate swap = ranked[j];
      ranked[j] = ranked[j - 1];
      ranked[j - 1] = swap;
    }
  }

  const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
  const bool cut = span < rest || more_follows;
  ToolDeep deep = answer(*ranked[0].charset, ToolHow::scores, size);
  deep.skipped = first_high;
  deep.scored = true;
  deep.scores = scores;

  // UTF-8 first: text in GBK or Big5 is hardly ever valid UTF-8 past a
  // character or two (its first bad byte comes early, so this costs
  // little), while the UTF-8 score knows no four-byte sequences. Valid
  // UTF-8 with a few sequences wins whatever the scores say.
  const size_t utf8_clean = tool_clean_length(TOOL_UTF8.charset, text, span, cut);
  const bool utf8_wins = utf8_clean == span && sequences_at_least(text, span, 3);

  for (const Candidate& candidate : ranked) {
    const bool is_utf8 = candidate.charset == &TOOL_UTF8;
    if (utf8_wins && !is_utf8) continue;
    const size_t clean =
        is_utf8 ? utf8_clean : tool_clean_length(candidate.charset->charset, text, span, cut);
    if (clean == span) {
      deep.charset = candidate.charset;
      deep.how = candidate.charset == ranked[0].charset ? ToolHow::scores : ToolHow::decode;
      return deep;
    }
    if (deep.rejected_count < 2) {
      deep.rejected[deep.rejected_count] = candidate.charset;
      deep.rejected_at[deep.rejected_count] = first_high + clean;
      ++deep.rejected_count;
    }
  }
  // Nothing decodes cleanly: the best score stands, and says so.
  deep.charset = ranked[0].charset;
  deep.how = ToolHow::scores;
  deep.clean = false;
  deep.unclean = true;
  deep.rejected_count = 0;
  return deep;
}
