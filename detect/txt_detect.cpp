#include "detect/txt_detect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"
#include "base/log.h"
#include "base/file_io.h"

namespace {

// The four scores, with the driver's lines around the scorers' own when
// driver_lines is set.
TxtScores scores_of(const uint8_t* sample, uint32_t count, bool driver_lines) {
  txt_type_init();
  if (driver_lines) VELLORA_LOG("txt_type_init end");
  TxtScores scores{};
  scores.gbk = txt_gbk_score(sample, count);
  if (driver_lines) VELLORA_LOG("TXT_ENCODE_GBK:%d", scores.gbk);
  scores.utf8 = txt_utf8_score(sample, count);
  if (driver_lines) VELLORA_LOG("TXT_ENCODE_UTF8:%d", scores.utf8);
  scores.unicode = txt_unicode_score(sample, count);
  if (driver_lines) VELLORA_LOG("TXT_ENCODE_UNICODE:%d", scores.unicode);
  scores.big5 = txt_big5_score(sample, count);
  if (driver_lines) VELLORA_LOG("TXT_ENCODE_BIG5:%d", scores.big5);
  return scores;
}

}  // namespace

// The first byte picks the one mark that is tried.
TxtMark txt_mark_of(const uint8_t* bytes, uint32_t count) {
  if (count < 2) return {0, 0};
  switch (bytes[0]) {
    case 0xFF:
      return bytes[1] == 0xFE ? TxtMark{TXT_ENCODE_UNICODE, 2} : TxtMark{0, 0};
    case 0xFE:
      return bytes[1] == 0xFF ? TxtMark{TXT_ENCODE_UNICODE_BE, 2} : TxtMark{0, 0};
    case 0xEF:
      return count >= 3 && bytes[1] == 0xBB && bytes[2] == 0xBF ? TxtMark{TXT_ENCODE_UTF8, 3}
                                                                  : TxtMark{0, 0};
    default:
      return {0, 0};
  }
}

TxtScores txt_score_sample(const uint8_t* sample, uint32_t count) {
  return scores_of(sample, count, false);
}

TxtVerdict txt_judge_sample(const uint8_t* sample, uint32_t count) {
  if (const TxtMark mark = txt_mark_of(sample, count); mark.type != 0) {
    return {mark.type, true, {}};
  }
  const TxtScores scores = scores_of(sample, count, true);
  return {txt_decide(scores), false, scores};
}

int32_t txt_decide(const TxtScores& scores) {
  int32_t type = TXT_ENCODE_GBK;
  int32_t best = scores.gbk;
  if (scores.unicode > best) {
    type = TXT_ENCODE_UNICODE;
    best = scores.unicode;
  }
  if (scores.utf8 > best) {
    type = TXT_ENCODE_UTF8;
    best = scores.utf8;
  }
  if (scores.big5 > best) type = TXT_ENCODE_BIG5;
  return type;
}

int32_t txt_detect_encode_type(const char* path) {
  auto* sample = static_cast<uint8_t*>(std::malloc(TXT_SAMPLE_SIZE));
  if (sample == nullptr) return TXT_ENCODE_GBK;
  std::memset(sample, 0, TXT_SAMPLE_SIZE);

  // A plain descriptor, not a stdio stream: the sample is then the call's
  // one allocation, and its one read is taken up again where a slow file
  // delivers in pieces or a signal interrupts it. Nothing may hold the call:
  // the open does not wait (a FIFO without a writer would, for good), and the
  // read is made at offset 0, which a FIFO, socket or terminal refuses at
  // once, so they read as empty (and answer 1) without a further call.
  const int fd =
      vellora::file_io::open_retrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::free(sample);
    return TXT_ENCODE_GBK;
  }

  // The file's start only: whatever lies past TXT_SAMPLE_SIZE is never read.
  const auto count =
      static_cast<uint32_t>(vellora::file_io::read_full(fd, sample, TXT_SAMPLE_SIZE, 0));
  const int32_t type = count > 0 ? txt_judge_sample(sample, count).type : TXT_ENCODE_GBK;

  close(fd);
  std::free(sample);
  return type;
}
