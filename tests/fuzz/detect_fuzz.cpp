// Fuzz target: the four scorers, a sample's scores, the mark reader, the
// decision and the judgement of a sample, on any bytes. Each gets an exactly
// sized heap copy of at most TXT_SAMPLE_SIZE bytes, so a read past the count
// is an AddressSanitizer report; every score must lie in its range and leave
// the sample as it was.

#include <algorithm>
#include <cstring>

#include "detect/txt_detect.h"
#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"
#include "tests/fuzz/fuzz_support.h"

using vellora_fuzz::heap_copy;
using vellora_fuzz::require;

namespace {

int32_t score_of(const TxtScores& scores, int32_t type) {
  switch (type) {
    case TXT_ENCODE_GBK: return scores.gbk;
    case TXT_ENCODE_UNICODE: return scores.unicode;
    case TXT_ENCODE_UTF8: return scores.utf8;
    default: return scores.big5;
  }
}

// The mark the first three bytes make (past the count they are zero), or 0.
int32_t mark_of(const uint8_t* sample) {
  if (sample[0] == 0xFF && sample[1] == 0xFE) return TXT_ENCODE_UNICODE;
  if (sample[0] == 0xFE && sample[1] == 0xFF) return TXT_ENCODE_UNICODE_BE;
  if (sample[0] == 0xEF && sample[1] == 0xBB && sample[2] == 0xBF) return TXT_ENCODE_UTF8;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    vellora_fuzz::quiet_log();
    txt_type_init();
    return true;
  }();
  (void)ready;

  const auto count = static_cast<uint32_t>(std::min<size_t>(size, TXT_SAMPLE_SIZE));
  const auto sample = heap_copy(data, count);
  TxtScores scores{};
  scores.gbk = txt_gbk_score(sample.get(), count);
  scores.utf8 = txt_utf8_score(sample.get(), count);
  scores.unicode = txt_unicode_score(sample.get(), count);
  scores.big5 = txt_big5_score(sample.get(), count);
  require(count == 0 || std::memcmp(sample.get(), data, count) == 0,
          "the scorers leave the sample as it was");
  require(scores.gbk >= 0 && scores.gbk <= 129, "GBK score 0 to 129");
  require(scores.big5 >= 0 && scores.big5 <= 109, "Big5 score 0 to 109");
  require(scores.utf8 == 0 || (scores.utf8 >= 96 && scores.utf8 <= 100),
          "UTF-8 score 0 or 96 to 100");
  require(scores.unicode == 0 || scores.unicode == 100, "UTF-16 score 0 or 100");
  if (count == 0) {
    // Never passed by the driver, but answered: no pair and no byte at all.
    require(scores.gbk == 50 && scores.big5 == 50 && scores.utf8 == 100, "scores of no bytes");
    return 0;
  }

  const int32_t type = txt_decide(scores);
  require(type >= TXT_ENCODE_GBK && type <= TXT_ENCODE_BIG5, "the decision is 1 to 4");
  const int32_t best = score_of(scores, type);
  require(best >= scores.gbk && best >= scores.utf8 && best >= scores.unicode &&
              best >= scores.big5,
          "the decision picks a highest score");

  const TxtScores sampled = txt_score_sample(sample.get(), count);
  require(sampled.gbk == scores.gbk && sampled.utf8 == scores.utf8 &&
              sampled.unicode == scores.unicode && sampled.big5 == scores.big5,
          "a sample's scores are the scorers'");

  // The mark as the first three bytes make it, zero past the count.
  const auto padded = heap_copy(nullptr, std::max<uint32_t>(count, 3));
  std::memcpy(padded.get(), data, count);
  const int32_t mark = mark_of(padded.get());
  const TxtMark read = txt_mark_of(sample.get(), count);
  require(read.type == mark, "the mark reader finds the mark the first bytes make");
  require(read.length == (mark == 0 ? 0u : mark == TXT_ENCODE_UTF8 ? 3u : 2u), "the mark's length");

  const TxtVerdict verdict = txt_judge_sample(sample.get(), count);
  require(verdict.type >= TXT_ENCODE_GBK && verdict.type <= TXT_ENCODE_UNICODE_BE,
          "the judgement is 1 to 5");
  require(verdict.by_mark == (mark != 0), "a mark decides exactly when the first bytes make one");
  if (verdict.by_mark) {
    require(verdict.type == mark, "the mark's type");
    require(verdict.scores.gbk == 0 && verdict.scores.utf8 == 0 && verdict.scores.unicode == 0 &&
                verdict.scores.big5 == 0,
            "no scores when a mark decides");
  } else {
    require(verdict.scores.gbk == scores.gbk && verdict.scores.utf8 == scores.utf8 &&
                verdict.scores.unicode == scores.unicode && verdict.scores.big5 == scores.big5,
            "the judgement scores as the scorers do");
    require(verdict.type == type, "the judgement decides as txt_decide does");
  }
  return 0;
}
