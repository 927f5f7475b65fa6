// Encoding detection: judges a text file by its first TXT_SAMPLE_SIZE bytes.
// A byte-order mark decides at once; otherwise four scorers rate the sample
// and the highest score wins.
#pragma once

#include <stdint.h>

// Type codes. Every failure also answers TXT_ENCODE_GBK.
inline constexpr int32_t TXT_ENCODE_GBK = 1;
inline constexpr int32_t TXT_ENCODE_UNICODE = 2;     // UTF-16 little-endian
inline constexpr int32_t TXT_ENCODE_UTF8 = 3;
inline constexpr int32_t TXT_ENCODE_BIG5 = 4;
inline constexpr int32_t TXT_ENCODE_UNICODE_BE = 5;  // UTF-16 big-endian, from its mark only

// Bytes read from the start of a file; the rest of the file is never read.
inline constexpr uint32_t TXT_SAMPLE_SIZE = 2048;

// The type code, 1 to 5, of the file at path (a NUL-terminated path opened
// as it is). A file that cannot be opened or read, or is empty,
// answers 1 and writes no log line. A scored sample writes "txt_type_init
// end" and each score's line.
int32_t txt_detect_encode_type(const char* path);

// The four scores of one sample.
struct TxtScores {
  int32_t gbk;
  int32_t utf8;
  int32_t unicode;
  int32_t big5;
};

// The type code with the highest score, 1 to 4. Comparisons are strict, so a
// tie goes to the earlier of GBK, UTF-16, UTF-8, Big5.
int32_t txt_decide(const TxtScores& scores);

// A byte-order mark at the start of bytes[0, count): FF FE (TXT_ENCODE_UNICODE),
// FE FF (TXT_ENCODE_UNICODE_BE) or EF BB BF (TXT_ENCODE_UTF8), with its length;
// {0, 0} for none. Reads no byte at or past count.
struct TxtMark {
  int32_t type;
  uint32_t length;
};
TxtMark txt_mark_of(const uint8_t* bytes, uint32_t count);

// The four scores of a sample (count 1 to TXT_SAMPLE_SIZE bytes), the
// frequency table put in place first. Writes the scorers' own log lines
// ("utf8:...", "unicode:..."), not the driver's.
TxtScores txt_score_sample(const uint8_t* sample, uint32_t count);

// How a sample was judged: by its byte-order mark, or by its four scores.
struct TxtVerdict {
  int32_t type;
  bool by_mark;
  TxtScores scores;  // all 0 when a mark decided
};

// The judgement of a detection call once its file is read: count (1 to
// TXT_SAMPLE_SIZE) bytes from the file's start. Reads no byte at or past
// count; writes the same log lines.
TxtVerdict txt_judge_sample(const uint8_t* sample, uint32_t count);
