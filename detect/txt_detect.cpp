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

// The type a byte-order mark gives, or 0 for none. Looks at bytes 0 to 2
// even past the count: those are the buffer's zero fill, which completes no
// mark. The first byte picks the one mark that is tried.
int32_t mark_type(const uint8_t* sample) {
  switch (sample[0]) {
    case 0xFF:
      return sample[1] == 0xFE ? TXT_ENCODE_UNICODE : 0;
    case 0xFE:
      return sample[1] == 0xFF ? TXT_ENCODE_UNICODE_BE : 0;
    case 0xEF:
      return sample[1] == 0xBB && sample[2] == 0xBF ? TXT_ENCODE_UTF8 : 0;
    default:
      return 0;
  }
}

TxtScores scores_of(const uint8_t* sample, uint32_t count) {
  txt_type_init();
  VELLORA_LOG("txt_type_init end");
  TxtScores scores{};
  scores.gbk = txt_gbk_score(sample, count);
  VELLORA_LOG("TXT_ENCODE_GBK:%d", scores.gbk);
  scores.utf8 = txt_utf8_score(sample, count);
  VELLORA_LOG("TXT_ENCODE_UTF8:%d", scores.utf8);
  scores.unicode = txt_unicode_score(sample, count);
  VELLORA_LOG("TXT_ENCODE_UNICODE:%d", scores.unicode);
  scores.big5 = txt_big5_score(sample, count);
  VELLORA_LOG("TXT_ENCODE_BIG5:%d", scores.big5);
  return scores;
}

}  // namespace

TxtVerdict txt_judge_sample(const uint8_t* sample, uint32_t count) {
  if (const int32_t type = mark_type(sample); type != 0) return {type, true, {}};
  const TxtScores scores = scores_of(sample, count);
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
  // delivers in pieces or a signal interrupts it. A FIFO or device is never
  // read: it could block the call for good.
  const int fd = vellora::file_io::open_for_reading(path);
  if (fd < 0) {
    std::free(sample);
    return TXT_ENCODE_GBK;
  }

  // The file's start only: whatever lies past TXT_SAMPLE_SIZE is never read.
  const auto count =
      static_cast<uint32_t>(vellora::file_io::read_full(fd, sample, TXT_SAMPLE_SIZE));
  const int32_t type = count > 0 ? txt_judge_sample(sample, count).type : TXT_ENCODE_GBK;

  close(fd);
  std::free(sample);
  return type;
}
