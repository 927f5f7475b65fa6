// The counting behind the four scorers, and the implementations that do it:
// one portable path and faster ones for some processors, each giving exactly
// the counters of the plain one-byte-at-a-time loops. The scorers turn the
// counters of the path chosen for this process into their scores and lines;
// tests and benchmarks run each path on its own.
#pragma once

#include <stdint.h>

#include <span>

namespace vellora::detect {

// The counters of a GBK or Big5 pass: candidates (bytes of 0x7E or above at a
// scanning position) and pairs each start at 1, reference at 1 and grows by
// 500 a pair, weight_sum holds the pairs' weights and bonuses.
struct DbcsCounts {
  int32_t candidates;
  int32_t pairs;
  int32_t reference;
  int32_t weight_sum;
  bool operator==(const DbcsCounts&) const = default;
};

// The counters of the UTF-8 pass: bytes below 0x7E, and bytes of recognised
// two- and three-byte sequences.
struct Utf8Counts {
  uint32_t plain_bytes;
  int32_t sequence_bytes;
  bool operator==(const Utf8Counts&) const = default;
};

// The UTF-16 pass: whether a zero byte was met, and if not, the stray control
// bytes (0x01-0x1F but tab, line feed, carriage return). With a zero byte the
// control count is left unspecified: it no longer matters.
struct UnicodeCounts {
  bool zero_byte;
  uint32_t control_bytes;
};

using DbcsCount = DbcsCounts (*)(const uint8_t* sample, uint32_t count);
using Utf8Count = Utf8Counts (*)(const uint8_t* sample, uint32_t count);
using UnicodeCount = UnicodeCounts (*)(const uint8_t* sample, uint32_t count);

// One implementation. Each reads sample[0, count) and nothing past it, for
// any count (0 included), at any alignment. GBK and Big5 read txt_freq_table.
struct ScorePath {
  const char* name;
  DbcsCount gbk;
  DbcsCount big5;
  Utf8Count utf8;
  UnicodeCount unicode;
  bool (*supported)();  // whether this processor can run it
};

// Every path built in, the portable one first and the others in rising order
// of preference.
std::span<const ScorePath> compiled_score_paths();

// The path the scorers use: the last supported one, chosen on first use in
// the process (any thread; racing first calls choose alike).
const ScorePath& active_score_path();

// The scores from the counters, as txt_gbk_score and the others give them;
// the UTF-8 and UTF-16 ones write their lines. count is the sample's.
int32_t dbcs_score_of(const DbcsCounts& counts);
int32_t utf8_score_of(const Utf8Counts& counts, uint32_t count);
int32_t unicode_score_of(const UnicodeCounts& counts, uint32_t count);

// The paths' entry points: txt_score_portable.cpp, and one file per
// instruction set that builds to nothing on other processors.
DbcsCounts gbk_counts_portable(const uint8_t* sample, uint32_t count);
DbcsCounts big5_counts_portable(const uint8_t* sample, uint32_t count);
Utf8Counts utf8_counts_portable(const uint8_t* sample, uint32_t count);
UnicodeCounts unicode_counts_portable(const uint8_t* sample, uint32_t count);
#if defined(__SSE2__)
DbcsCounts gbk_counts_sse2(const uint8_t* sample, uint32_t count);
DbcsCounts big5_counts_sse2(const uint8_t* sample, uint32_t count);
Utf8Counts utf8_counts_sse2(const uint8_t* sample, uint32_t count);
UnicodeCounts unicode_counts_sse2(const uint8_t* sample, uint32_t count);
#endif
#if defined(__x86_64__) || defined(__i386__)
DbcsCounts gbk_counts_avx2(const uint8_t* sample, uint32_t count);
DbcsCounts big5_counts_avx2(const uint8_t* sample, uint32_t count);
Utf8Counts utf8_counts_avx2(const uint8_t* sample, uint32_t count);
UnicodeCounts unicode_counts_avx2(const uint8_t* sample, uint32_t count);
#endif
#if defined(__aarch64__) || defined(__arm__)
DbcsCounts gbk_counts_neon(const uint8_t* sample, uint32_t count);
DbcsCounts big5_counts_neon(const uint8_t* sample, uint32_t count);
Utf8Counts utf8_counts_neon(const uint8_t* sample, uint32_t count);
UnicodeCounts unicode_counts_neon(const uint8_t* sample, uint32_t count);
#endif

}  // namespace vellora::detect
