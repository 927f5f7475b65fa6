// The detection driver on real files: byte-order marks, scored samples and
// their log lines, the sample size, the decision, and paths it cannot read;
// and the pieces it offers the tool: the mark reader and a sample's scores.

#include "detect/txt_detect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "detect/txt_freq_table.h"
#include "detect/txt_score.h"
#include "tests/detect/detect_test_support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/guarded_bytes.h"
#include "tests/support/log_capture.h"

namespace {

using vellora_test::Bytes;
using vellora_test::concat;
using vellora_test::encode;
using vellora_test::hex;
using vellora_test::in_child;
using vellora_test::LogCapture;
using vellora_test::LogLine;
using vellora_test::open_descriptors;
using vellora_test::repeat;
using vellora_test::TempDir;
using vellora_test::verbose;

class Detect : public ::testing::Test {
 protected:
  int32_t detect(const Bytes& bytes) {
    return txt_detect_encode_type(dir_.write("sample" + std::to_string(++files_), bytes).c_str());
  }

  TempDir dir_;
  LogCapture log_;
  int files_ = 0;
};

TEST_F(Detect, AByteOrderMarkAnswersAtOnceWithoutALine) {
  struct Case {
    const char* bytes;
    int32_t type;
  };
  const Case cases[] = {
      {"FF FE", TXT_ENCODE_UNICODE},
      {"FE FF", TXT_ENCODE_UNICODE_BE},
      {"EF BB BF", TXT_ENCODE_UTF8},
      {"FF FE 00 00", TXT_ENCODE_UNICODE},
      {"FF FE 61 00 62 00", TXT_ENCODE_UNICODE},
      {"FE FF 00 61 00 62", TXT_ENCODE_UNICODE_BE},
      {"EF BB BF E4 B8 AD 61", TXT_ENCODE_UTF8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect(hex(c.bytes)), c.type) << c.bytes;
    EXPECT_EQ(log_.lines(), std::vector<LogLine>{}) << c.bytes;
  }
}

TEST_F(Detect, AnIncompleteMarkIsScored) {
  struct Case {
    const char* bytes;
    int32_t type;
  };
  // Each writes its seven lines; EF BB 00 and EF BF BB win on their scores.
  const Case cases[] = {
      {"FF", TXT_ENCODE_GBK},          {"EF BB", TXT_ENCODE_GBK},
      {"FF FF 61 62", TXT_ENCODE_GBK}, {"FE FE 61 62", TXT_ENCODE_GBK},
      {"EF BB 00", TXT_ENCODE_UNICODE}, {"EF BF BB", TXT_ENCODE_UTF8},
  };
  for (const Case& c : cases) {
    log_.clear();
    EXPECT_EQ(detect(hex(c.bytes)), c.type) << c.bytes;
    const std::vector<std::string> lines = log_.texts();
    ASSERT_EQ(lines.size(), 7u) << c.bytes;
    EXPECT_EQ(lines.front(), "txt_type_init end") << c.bytes;
  }
}

TEST_F(Detect, TwelveAsciiBytesAreUtf8WithTheirLinesInOrder) {
  EXPECT_EQ(detect(hex("68 65 6C 6C 6F 20 77 6F 72 6C 64 0A")), TXT_ENCODE_UTF8);
  EXPECT_EQ(log_.lines(), (std::vector<LogLine>{
                              verbose("txt_type_init end"),
                              verbose("TXT_ENCODE_GBK:50"),
                              verbose("TXT_ENCODE_UTF8:100"),
                              verbose("unicode:0"),
                              verbose("TXT_ENCODE_UNICODE:0"),
                              verbose("TXT_ENCODE_BIG5:50"),
                          }));
}

TEST_F(Detect, Utf16WithoutAMarkTiesWithUtf8AndWins) {
  EXPECT_EQ(detect(hex("61 00 62 00")), TXT_ENCODE_UNICODE);
  EXPECT_EQ(log_.texts(), (std::vector<std::string>{
                              "txt_type_init end",
                              "TXT_ENCODE_GBK:50",
                              "TXT_ENCODE_UTF8:100",
                              "unicode:100",
                              "TXT_ENCODE_UNICODE:100",
                              "TXT_ENCODE_BIG5:50",
                          }));
}

TEST_F(Detect, TheUtf8LineComesBetweenGbkAndUtf8Scores) {
  EXPECT_EQ(detect(hex("C6 A1")), TXT_ENCODE_UTF8);
  EXPECT_EQ(log_.texts(), (std::vector<std::string>{
                              "txt_type_init end",
                              "TXT_ENCODE_GBK:69",
                              "utf8:100, 2, 2",
                              "TXT_ENCODE_UTF8:100",
                              "unicode:0",
                              "TXT_ENCODE_UNICODE:0",
                              "TXT_ENCODE_BIG5:50",
                          }));
}

TEST_F(Detect, TextsInTheirEncodings) {
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t type;
  };
  const Case cases[] = {
      {"GBK", encode("GBK", "我们的生活中有很多美好的事情，大家一起学习中文。"), TXT_ENCODE_GBK},
      {"Big5", encode("BIG5", "我們的生活中有很多美好的事情，大家一起學習中文。"), TXT_ENCODE_BIG5},
      {"UTF-8", encode("UTF-8", "这是一个测试"), TXT_ENCODE_UTF8},
      {"UTF-16LE", encode("UTF-16LE", "Hello 世界"), TXT_ENCODE_UNICODE},
  };
  for (const Case& c : cases) EXPECT_EQ(detect(c.bytes), c.type) << c.what;
}

TEST_F(Detect, OnlyTheFirst2048BytesAreRead) {
  // Cut after 2048 bytes, the last sequence is short: the line shows count 2048.
  Bytes head = repeat(hex("E4 B8 AD"), 683);
  head.resize(TXT_SAMPLE_SIZE);
  const std::vector<std::string> expected = {
      "txt_type_init end", "TXT_ENCODE_GBK:56",   "utf8:99, 2046, 2048",   "TXT_ENCODE_UTF8:99",
      "unicode:0",         "TXT_ENCODE_UNICODE:0", "TXT_ENCODE_BIG5:63"};
  // Tails that would change every score if they were read.
  for (const Bytes& tail : {Bytes(5000 - TXT_SAMPLE_SIZE, 0x00), Bytes(5000 - TXT_SAMPLE_SIZE, 0xAD),
                            repeat(hex("B5 C5"), 1476)}) {
    log_.clear();
    EXPECT_EQ(detect(concat(head, tail)), TXT_ENCODE_UTF8);
    EXPECT_EQ(log_.texts(), expected);
  }
}

TEST_F(Detect, AShortFileIsScoredOnItsOwnBytes) {
  // Ten bytes that are neither plain nor sequences: the line shows count 10.
  EXPECT_EQ(detect(Bytes(10, 0x80)), TXT_ENCODE_GBK);
  const std::vector<std::string> lines = log_.texts();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2], "utf8:0, 0, 10");
}

TEST_F(Detect, EveryScoredCallLogsTheInitLineAndTheTableIsBuiltOnce) {
  EXPECT_EQ(detect(hex("61 62 63")), TXT_ENCODE_UTF8);
  EXPECT_EQ(detect(hex("61 62 63")), TXT_ENCODE_UTF8);
  int init_lines = 0;
  for (const std::string& line : log_.texts()) init_lines += line == "txt_type_init end" ? 1 : 0;
  EXPECT_EQ(init_lines, 2);
  EXPECT_EQ(txt_freq_table_builds(), 1u);
}

TEST(Decide, HighestScoreWinsTiesGoToGbkUtf16Utf8Big5) {
  struct Case {
    TxtScores scores;  // GBK, UTF-8, UTF-16, Big5
    int32_t type;
  };
  const Case cases[] = {
      {{50, 100, 100, 50}, TXT_ENCODE_UNICODE},  // UTF-16 before UTF-8
      {{50, 100, 0, 50}, TXT_ENCODE_UTF8},
      {{60, 0, 0, 60}, TXT_ENCODE_GBK},          // GBK before Big5
      {{40, 0, 0, 41}, TXT_ENCODE_BIG5},
      {{0, 0, 0, 0}, TXT_ENCODE_GBK},
      {{100, 100, 100, 100}, TXT_ENCODE_GBK},
      {{0, 0, 100, 105}, TXT_ENCODE_BIG5},       // Big5 above 100 beats UTF-16
      {{120, 100, 100, 0}, TXT_ENCODE_GBK},
      {{0, 96, 100, 0}, TXT_ENCODE_UNICODE},
      {{0, 100, 0, 100}, TXT_ENCODE_UTF8},       // UTF-8 before Big5
      {{-1, 0, 0, 0}, TXT_ENCODE_UNICODE},       // comparisons are signed
  };
  for (const Case& c : cases) {
    const TxtScores& s = c.scores;
    EXPECT_EQ(txt_decide(s), c.type)
        << s.gbk << ", " << s.utf8 << ", " << s.unicode << ", " << s.big5;
  }
}

TEST(MarkOf, TheMarkAtTheStartWithItsLengthReadingNothingPastTheCount) {
  struct Case {
    const char* bytes;
    uint32_t count;  // of the bytes, the first count are given
    TxtMark mark;
  };
  const Case cases[] = {
      {"FF FE", 2, {TXT_ENCODE_UNICODE, 2}},
      {"FE FF", 2, {TXT_ENCODE_UNICODE_BE, 2}},
      {"EF BB BF", 3, {TXT_ENCODE_UTF8, 3}},
      {"FF FE 61 00", 4, {TXT_ENCODE_UNICODE, 2}},
      {"FE FF 00 61", 4, {TXT_ENCODE_UNICODE_BE, 2}},
      {"EF BB BF E4 B8 AD", 6, {TXT_ENCODE_UTF8, 3}},
      {"FF FE 00 00", 4, {TXT_ENCODE_UNICODE, 2}},  // as UTF-16, not a 32-bit mark
      // Cut by the count: the bytes after it are not looked at.
      {"FF FE", 1, {0, 0}},
      {"FE FF", 1, {0, 0}},
      {"EF BB BF", 2, {0, 0}},
      {"EF BB BF", 1, {0, 0}},
      {"FF FE", 0, {0, 0}},
      // No mark.
      {"FF FF 61 62", 4, {0, 0}},
      {"FE FE 61 62", 4, {0, 0}},
      {"EF BB BE", 3, {0, 0}},
      {"EF BF BB", 3, {0, 0}},
      {"BB BF", 2, {0, 0}},
      {"00 FF FE", 3, {0, 0}},
      {"68 69 0A", 3, {0, 0}},
  };
  for (const Case& c : cases) {
    Bytes given = hex(c.bytes);
    given.resize(c.count);
    // Ends where an inaccessible page begins: a read past the count faults.
    const vellora_test::GuardedBytes bytes(given);
    const TxtMark mark = txt_mark_of(bytes.data(), c.count);
    EXPECT_EQ(mark.type, c.mark.type) << c.bytes << ", count " << c.count;
    EXPECT_EQ(mark.length, c.mark.length) << c.bytes << ", count " << c.count;
  }
}

TEST(ScoreSample, GivesTheScorersScoresAndOnlyTheirLines) {
  const Bytes samples[] = {
      encode("GBK", "我们的生活中有很多美好的事情，大家一起学习中文。"),
      encode("BIG5", "我們的生活中有很多美好的事情，大家一起學習中文。"),
      encode("UTF-8", "这是一个测试"),
      encode("UTF-16LE", "Hello 世界"),
      hex("68 69 0A"),
      hex("C6"),
      repeat(hex("B0 A1 C4 E3"), TXT_SAMPLE_SIZE / 4),
  };
  LogCapture log;
  for (const Bytes& sample : samples) {
    const auto count = static_cast<uint32_t>(sample.size());
    const vellora_test::GuardedBytes bytes(sample);
    log.clear();
    const TxtScores got = txt_score_sample(bytes.data(), count);
    const std::vector<LogLine> lines = log.lines();

    log.clear();
    txt_type_init();
    const TxtScores expected{txt_gbk_score(bytes.data(), count),
                             txt_utf8_score(bytes.data(), count),
                             txt_unicode_score(bytes.data(), count),
                             txt_big5_score(bytes.data(), count)};
    EXPECT_EQ(got.gbk, expected.gbk) << count << " bytes";
    EXPECT_EQ(got.utf8, expected.utf8) << count << " bytes";
    EXPECT_EQ(got.unicode, expected.unicode) << count << " bytes";
    EXPECT_EQ(got.big5, expected.big5) << count << " bytes";
    EXPECT_EQ(lines, log.lines()) << count << " bytes";
  }
}

// Scores, lines and verdicts worked out by hand from the scorers' rules, on
// a table of the test's own that weighs four cells and nothing else:
//   (52, 132) 600: GBK B5 C5        (35, 0) 97: GBK A4 40
//   (9, 89) 600: Big5 AA BA          (3, 0) 596: Big5 A4 40
// A GBK or Big5 score is trunc(weight sum x 50.0 / reference + pairs x
// 50.0 / candidates), candidates and pairs counted from 1, reference from 1
// plus 500 a pair; GBK adds 200 more for a lead B0-D7, Big5 200 in place of
// a weight of 0 in rows 3-36. UTF-8 rates trunc(sequence bytes x 100.0 /
// bytes not below 7E); UTF-16 trunc(100 x control bytes / count), 100 with a
// zero byte.
TEST(JudgeSample, ScoresLinesAndVerdictsWorkedOutByHand) {
  struct Case {
    const char* what;
    Bytes sample;
    TxtScores scores;       // GBK, UTF-8, UTF-16, Big5
    const char* utf8_line;  // nullptr: every byte below 7E, no line
    int32_t unicode_percent;
    int32_t type;
  };
  const Bytes df_bf = hex("DF BF");
  const Case cases[] = {
      // GBK: C6 A1 a pair of weight 0, lead in B0-D7: +200; 7E a candidate
      // whose next byte is skipped; 200x50/501 = 19.96 plus 2x50/3 = 33.33
      // makes 53.29: 53 (the terms cut one by one would make 52). Big5: C6 A1
      // in row 37, no bonus: 33. UTF-8: C6 A1 a sequence, 7E neither, 41
      // plain: 2x100/3 = 66, not enough.
      {"terms added before cutting", hex("C6 A1 7E 41"), {53, 0, 0, 33}, "utf8:66, 2, 3", 0,
       TXT_ENCODE_GBK},
      // GBK: A4 40 weighs 97 (A4 no bonus), A4 A1 0; 97x50/1001 = 4.85 + 50:
      // 54. Big5: 596, then 200 for A4 A1's 0 in row 3; 796x50/1001 = 39.76
      // + 50: 89. UTF-8: A4 and A1 are no leads: 0 of 3.
      {"Big5's weight, then its bonus for a 0", hex("A4 40 A4 A1"), {54, 0, 0, 89},
       "utf8:0, 0, 3", 0, TXT_ENCODE_BIG5},
      // GBK: two pairs of 600 + 200, FF last a candidate only: 1600x50/1001
      // = 79.92 + 3x50/4 = 37.5: 117. Big5: B5 C5 weighs 0 in row 20: 200
      // each, 400x50/1001 = 19.98 + 37.5: 57. UTF-8: C5 B5 the one
      // sequence among five bytes: 40.
      {"GBK's bonus on top of a weight", hex("B5 C5 B5 C5 FF"), {117, 0, 0, 57},
       "utf8:40, 2, 5", 0, TXT_ENCODE_GBK},
      // UTF-8: 16 sequences DF BF and a 7E: 3200/33 = 96.97, 96, with 32
      // sequence bytes (more than 30). GBK and Big5: 17 pairs of weight 0,
      // no bonus, 18 candidates: 17x50/18 = 47.2: 47.
      {"UTF-8 at 96 on more than 30 sequence bytes", concat(repeat(df_bf, 16), hex("7E")),
       {47, 96, 0, 47}, "utf8:96, 32, 33", 0, TXT_ENCODE_UTF8},
      // UTF-16: 01 and 02 are control bytes, 09 0A 0D not: 200/33 = 6. UTF-8
      // and the double-byte scores: no byte of 7E or above.
      {"UTF-16 at 6 percent", concat(hex("01 09 0A 0D 02"), Bytes(28, 0x41)), {50, 100, 100, 50},
       nullptr, 6, TXT_ENCODE_UNICODE},
      // UTF-16: 100/17 = 5.88, cut to 5: not UTF-16, and UTF-8 wins.
      {"UTF-16 cut to 5 percent", concat(hex("01"), Bytes(16, 0x41)), {50, 100, 0, 50}, nullptr, 5,
       TXT_ENCODE_UTF8},
      // Big5: AA BA weighs 600, 81 no Big5 lead (its 40 skipped): 600x50/501
      // = 59.88 + 2x50/3 = 33.33: 93. GBK: AA BA and 81 40 pairs of weight
      // 0, AA no bonus: 50. UTF-8: only 40 is plain, no sequence.
      {"Big5's weight alone", hex("AA BA 81 40"), {50, 0, 0, 93}, "utf8:0, 0, 3", 0,
       TXT_ENCODE_BIG5},
      // GBK: 800x50/501 = 79.84 + 50: 129, above UTF-16's 100 for the zero
      // byte. Big5: 200x50/501 = 19.96 + 50: 69. UTF-8: C5 before 00 is no
      // sequence; 00 and 41 plain: 0 of 2.
      {"GBK above 100 beats a zero byte", hex("B5 C5 00 41"), {129, 0, 100, 69}, "utf8:0, 0, 2",
       100, TXT_ENCODE_GBK},
  };
  txt_type_init();
  vellora_test::ScopedFreqTable table;
  table.cells = {};
  table.cells.cell[52][132] = 600;
  table.cells.cell[35][0] = 97;
  table.cells.cell[9][89] = 600;
  table.cells.cell[3][0] = 596;
  LogCapture log;
  for (const Case& c : cases) {
    log.clear();
    const vellora_test::GuardedBytes sample(c.sample);
    const TxtVerdict verdict = txt_judge_sample(sample.data(), sample.count());
    const TxtScores& want = c.scores;
    EXPECT_FALSE(verdict.by_mark) << c.what;
    EXPECT_EQ(verdict.scores.gbk, want.gbk) << c.what;
    EXPECT_EQ(verdict.scores.utf8, want.utf8) << c.what;
    EXPECT_EQ(verdict.scores.unicode, want.unicode) << c.what;
    EXPECT_EQ(verdict.scores.big5, want.big5) << c.what;
    EXPECT_EQ(verdict.type, c.type) << c.what;
    std::vector<LogLine> lines = {verbose("txt_type_init end"),
                                  verbose("TXT_ENCODE_GBK:" + std::to_string(want.gbk))};
    if (c.utf8_line != nullptr) lines.push_back(verbose(c.utf8_line));
    lines.push_back(verbose("TXT_ENCODE_UTF8:" + std::to_string(want.utf8)));
    lines.push_back(verbose("unicode:" + std::to_string(c.unicode_percent)));
    lines.push_back(verbose("TXT_ENCODE_UNICODE:" + std::to_string(want.unicode)));
    lines.push_back(verbose("TXT_ENCODE_BIG5:" + std::to_string(want.big5)));
    EXPECT_EQ(log.lines(), lines) << c.what;
  }
}

TEST_F(Detect, PathsThatCannotBeReadAnswerGbkWithoutALine) {
  const std::string missing = dir_.path() + "/missing";
  const std::string subdir = dir_.path() + "/subdir";
  ASSERT_EQ(mkdir(subdir.c_str(), 0755), 0);
  const std::string empty = dir_.write("empty", {});
  const size_t descriptors = open_descriptors();
  for (const std::string& path : {missing, subdir, empty, std::string()}) {
    EXPECT_EQ(txt_detect_encode_type(path.c_str()), TXT_ENCODE_GBK) << "'" << path << "'";
  }
  EXPECT_EQ(log_.lines(), std::vector<LogLine>{});
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(Detect, NoCallLeavesAFileOpen) {
  const std::vector<Bytes> samples = {hex("FF FE"), hex("EF BB BF"), hex("61 62"),
                                      Bytes(5000, 0x41), {}};
  const size_t descriptors = open_descriptors();
  for (int round = 0; round < 50; ++round) {
    for (const Bytes& sample : samples) detect(sample);
    txt_detect_encode_type((dir_.path() + "/missing").c_str());
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

TEST_F(Detect, AFileWithoutReadPermissionAnswersGbkWithoutALine) {
  const std::string locked = dir_.write("locked", hex("68 65 6C 6C 6F"));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);  // the file, not its directory, refuses
  const int status = in_child([&] {
    // Root reads anything: the check runs as an unprivileged user.
    if (!vellora_test::drop_root()) _exit(vellora_test::kChildCannotSetUp);
    if (!vellora_test::reaches(dir_.path())) _exit(vellora_test::kChildCannotReach);
    FILE* probe = std::fopen(locked.c_str(), "r");
    ASSERT_EQ(probe, nullptr) << "the file is readable after all";
    ASSERT_EQ(errno, EACCES);
    LogCapture log;
    const size_t descriptors = open_descriptors();
    EXPECT_EQ(txt_detect_encode_type(locked.c_str()), TXT_ENCODE_GBK);
    EXPECT_EQ(log.lines(), std::vector<LogLine>{});
    EXPECT_EQ(open_descriptors(), descriptors);
  });
  if (status == vellora_test::kChildCannotSetUp) GTEST_SKIP() << "cannot drop root privileges to test this";
  if (status == vellora_test::kChildCannotReach) {
    GTEST_SKIP() << vellora_test::unreachable_reason(dir_.path());
  }
  EXPECT_EQ(status, 0);
}

}  // namespace
