// The deeper look on the hard kinds of text: what each decoding reads as,
// not the byte scores, decides. Each text is real text in a charset iconv
// wrote; the answer is the charset that gives it back.
#include "tools/judge/deep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/detect/detect_test_support.h"

namespace {

using vellora::tool::Deep;
using vellora::tool::deep_judge;
using vellora_test::Bytes;
using vellora_test::encode;

// A price list in a box-drawn table, as man pages and notices have them.
constexpr char kTable[] =
    "┌──────┬──────┐\n"
    "│ 名称 │ 数量 │\n"
    "├──────┼──────┤\n"
    "│ 苹果 │   12 │\n"
    "│ 香蕉 │    7 │\n"
    "└──────┴──────┘\n"
    "以上价格包括运输费用，不包括安装。\n";

constexpr char kTraditionalTable[] =
    "┌──────┬──────┐\n"
    "│ 名稱 │ 數量 │\n"
    "├──────┼──────┤\n"
    "│ 蘋果 │   12 │\n"
    "│ 香蕉 │    7 │\n"
    "└──────┴──────┘\n"
    "以上價格包括運輸費用，不包括安裝。\n";

// Classical poetry: dense Chinese, no ASCII at all.
constexpr char kPoem[] = "床前明月光，疑是地上霜。举头望明月，低头思故乡。";

Deep judged(const Bytes& bytes) { return deep_judge(bytes.data(), bytes.size(), false); }

TEST(Deep, NamesTheCharsetWhoseDecodingReadsAsText) {
  struct Case {
    const char* text;
    const char* written_in;  // by iconv
    const char* answer;      // the iconv name answered
  } const cases[] = {
      {kTable, "GBK", "GBK"},  // Big5 decodes it too, into rare characters
      {kTraditionalTable, "BIG5", "BIG5"},
      {kTable, "UTF-16LE", "UTF-16LE"},  // box drawing puts bytes 0x00-0x1F in it
      {kTable, "UTF-16BE", "UTF-16BE"},
      {kPoem, "UTF-16LE", "UTF-16LE"},  // no zero byte at all
      {kPoem, "UTF-16BE", "UTF-16BE"},
      {"日本語のテキストです。これはテストです。\n", "SHIFT_JIS", "CP932"},
      {"日本語のテキストです。これはテストです。\n", "EUC-JP", "EUC-JP"},
      {"한국어 텍스트입니다. 이것은 시험입니다.\n", "EUC-KR", "EUC-KR"},
      {"中文文本😀，还有𠀀字。\n", "GB18030", "GB18030"},  // four-byte sequences
      {"這是香港的字：𨋢和𠝹。\n", "BIG5-HKSCS", "BIG5-HKSCS"},
      // ETEN's row F9D6-F9FE (裏 F9D8, box drawing): glibc's two Big5s read
      // it alike and some Big5 readers not at all, so the answer is the
      // name that every reader of it reads it by.
      {"這是一個測試，裏面有很多美好的事情。\n", "BIG5", "BIG5-HKSCS"},
      {"我們的生活中有很多美好的事情。\n╔══╗\n", "BIG5", "BIG5-HKSCS"},
      // One control that no text holds, however short the text: a
      // catalogue's message may begin with a BEL.
      {"\a等待输入超时：自动注销\n\n\t-%s 或 -o <选项>\n", "GBK", "GBK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    const Deep deep = judged(encode(c.written_in, c.text));
    EXPECT_STREQ(deep.charset->charset, c.answer);
    EXPECT_FALSE(deep.close || deep.byte_order || deep.unclean);
  }
}

// A wider charset's own characters may come anywhere: past the span that
// every charset decodes, the rest of what was read must decode too.
TEST(Deep, AWiderCharsetsCharactersLateInTheTextNameTheWiderCharset) {
  struct Case {
    std::string text;
    const char* written_in;
    const char* answer;
  } const cases[] = {
      {"香港的字：𨋢和𠝹。", "BIG5-HKSCS", "BIG5-HKSCS"},
      {"中文文本😀，还有𠀀字。", "GB18030", "GB18030"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written_in);
    std::string text;
    const char* const plain = std::string(c.answer) == "GB18030" ? kTable : kTraditionalTable;
    while (text.size() < 3 * 8192) text += plain;
    text += c.text;
    const Deep deep = judged(encode(c.written_in, text));
    EXPECT_STREQ(deep.charset->charset, c.answer);
  }
}

TEST(Deep, TextInNoCharsetHereIsUnknownNeverChinese) {
  struct Case {
    const char* text;
    const char* written_in;
  } const cases[] = {
      {"Café crème brûlée, naïve façade. Ça va très bien, merci.\n", "ISO-8859-1"},
      {"Größenänderung der Fenster ist möglich: Übergröße.\n", "WINDOWS-1252"},
      {"Привет, как дела? Это тестовый текст.\n", "KOI8-R"},
      {"Привет, как дела? Это тестовый текст.\n", "WINDOWS-1251"},
      {"Καλημέρα σας, τι κάνετε σήμερα;\n", "ISO-8859-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    EXPECT_STREQ(judged(encode(c.written_in, c.text)).charset->name, "UNKNOWN");
  }
}

// 传体 in GBK is 換极 in Big5 and 눈竟 in EUC-KR (a common word and a Hanja):
// each reads as text of its language, so nothing tells.
TEST(Deep, ACloseCallSaysSoAndNamesTheRunnerUp) {
  const Deep deep = judged(encode("GBK", "传体"));
  EXPECT_TRUE(deep.close);
  ASSERT_NE(deep.runner_up, nullptr);
  EXPECT_STREQ(deep.charset->charset, "GBK");
  EXPECT_STREQ(deep.runner_up->charset, "EUC-KR");
  EXPECT_LT(deep.margin, vellora::tool::kCloseBits);
}

// Another script's accented letter before an ASCII letter pairs up into a
// valid double-byte character ("plików" is GBK "plik體"): an answer that
// rests on a character or two is a close call, whatever it leads by.
TEST(Deep, AnAnswerOnACharacterOrTwoIsACloseCall) {
  struct Case {
    const char* text;
    const char* written_in;
  } const cases[] = {
      {"Nie znaleziono plikow do tlumaczenia: brak plików.\n", "ISO-8859-2"},
      {"A program a forditasokat a konfiguracios fordításokat.\n", "ISO-8859-2"},
      {"Az osszes fordításokat is befésüli.\n", "ISO-8859-2"},  // GBK alone decodes it
      {"The manual page, dated 2024年, lists every option.\n", "GBK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    const Deep deep = judged(encode(c.written_in, c.text));
    EXPECT_TRUE(deep.close || deep.how == vellora::tool::How::unknown)
        << deep.charset->name << ", margin " << deep.margin;
  }
}

// 認越题节香 read the other way round is 越認题节香: both orders read as text.
TEST(Deep, Utf16WhoseByteOrdersReadAlikeIsTheFlaggedDefault) {
  const Deep deep = judged(encode("UTF-16LE", "認越题节香"));
  EXPECT_STREQ(deep.charset->charset, "UTF-16LE");
  EXPECT_TRUE(deep.byte_order);
  const Deep big = judged(encode("UTF-16BE", "認越题节香"));
  EXPECT_STREQ(big.charset->charset, "UTF-16LE");
  EXPECT_TRUE(big.byte_order);
}

// Read in the wrong byte order every ASCII unit is U+xx00: a line of
// underscores becomes 开开开 (U+5F00, a common character), a line end
// U+0A00. The byte order rests on the units, and a run of one character,
// however common, does not outweigh them.
TEST(Deep, Utf16ByteOrderRestsOnTheCodeUnitsNotOnARunOfOneCharacter) {
  const std::string rule(70, '_');
  const std::string page = rule + "\n\nNAME\n    after - 在指定时间后执行命令\n\nSYNOPSIS\n    after ms\n";
  struct Case {
    std::string text;
    const char* written_in;
    bool sure;  // else: the right order, or both orders alike (flagged)
  } const cases[] = {
      {page, "UTF-16LE", true},
      {page, "UTF-16BE", true},
      {"开 开 开 开\n", "UTF-16BE", true},  // one character, spaced
      {rule + "\n", "UTF-16LE", false},     // nothing but the rule: little to tell
      {rule + "\n", "UTF-16BE", false},
      {rule, "UTF-16LE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    const Deep deep = judged(encode(c.written_in, c.text));
    if (c.sure || !deep.byte_order) {
      EXPECT_STREQ(deep.charset->charset, c.written_in);
      EXPECT_FALSE(deep.byte_order);
    }
  }
}

// A reading that mixes scripts as no text does is no sure answer: kana
// strewn among Han in a Chinese reading, kana beside enclosed numbers.
TEST(Deep, AReadingThatMixesScriptsAsNoTextDoesIsNoSureAnswer) {
  struct Case {
    const char* text;
    const char* written_in;
  } const cases[] = {
      // Thai whose bytes GBK reads as "び透院衣獯率学啖讳撮".
      {"คำอธิบายโดยสังเขปได้", "TIS-620"},
      {"msgid: คำอธิบายโดยสังเขปได้\n", "TIS-620"},
      {"โปรแกรมนี้เป็นซอฟต์แวร์เสรี คุณสามารถแจกจ่ายต่อ", "TIS-620"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    const Deep deep = judged(encode(c.written_in, c.text));
    EXPECT_TRUE(vellora::tool::is_weak(deep)) << deep.charset->name << ", margin " << deep.margin;
  }
}

// Korean may hold Hanja, and the Korean text the model was fitted on holds
// few: with hangul beside them the answer is sure; Hanja alone, whose
// characters and pairs the model knows from Chinese text, are sure where
// they are Sino-Korean words Chinese text has too (憲法, 實錄), and else
// EUC-KR or a weak answer, never another charset as if sure.
TEST(Deep, KoreanMayHoldHanjaAndNoHangul) {
  struct Case {
    const char* text;
    bool sure;
  } const cases[] = {
      {"大韓民國 憲法 第一條 大韓民國은 民主共和國이다.\n", true},
      {"大韓民國憲法 第一章 總綱\n", true},
      {"朝鮮王朝實錄 太祖實錄 第一卷\n", true},
      {"第一章 中國 歷史 大學 文化 社會 經濟 政治\n", false},
      {"1. 中國 (China)\n2. 國家\n3. 中國人\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Deep deep = judged(encode("EUC-KR", c.text));
    if (c.sure || !vellora::tool::is_weak(deep)) {
      EXPECT_STREQ(deep.charset->charset, "EUC-KR");
      EXPECT_FALSE(vellora::tool::is_weak(deep));
    }
  }
}

// Japanese as Python's and Java's Big5 write it: its kana in the rows C6A1
// to C7FC, which glibc's BIG5 reads as private use and its BIG5-HKSCS as
// other characters (き, C6B1, as ⑺). iconv cannot write these bytes, so
// they are given as they are: "NAME\n  test - これはテストです\n\n" and
// "きれいな日本語の文章\n".
TEST(Deep, WhereBig5ReadersPartTheAnswerSaysSoAndNeverWritesAThirdText) {
  const Bytes japanese = {
      'N',  'A',  'M',  'E',  '\n', ' ',  ' ',  't',  'e',  's',  't',  ' ',  '-',  ' ',
      0xC6, 0xB3, 0xC6, 0xEC, 0xC6, 0xCF, 0xC7, 0x5E, 0xC7, 0x51, 0xC7, 0x60, 0xC6, 0xC3,
      0xC6, 0xBD, '\n', '\n', 0xC6, 0xB1, 0xC6, 0xEC, 0xC6, 0xE0, 0xC6, 0xC8, 0xA4, 0xE9,
      0xA5, 0xBB, 0xBB, 0x79, 0xC6, 0xCE, 0xA4, 0xE5, 0xB3, 0xB9, '\n'};
  const Deep deep = judged(japanese);
  const bool unknown = deep.charset == &vellora::tool::kUnknown;
  EXPECT_TRUE(unknown || deep.close) << deep.charset->name << ", margin " << deep.margin;
  if (!unknown) {
    ASSERT_NE(deep.runner_up, nullptr);
    const std::string both = std::string(deep.charset->charset) + " " + deep.runner_up->charset;
    EXPECT_TRUE(both == "BIG5 BIG5-HKSCS" || both == "BIG5-HKSCS BIG5") << both;
  }
  // HKSCS text with an enclosed number of those rows: the answer still
  // names HKSCS, as a close call with BIG5.
  const Deep hkscs = judged(encode("BIG5-HKSCS", "① 這是香港的字：𨋢和𠝹，還有嘅同咗。\n"));
  EXPECT_STREQ(hkscs.charset->charset, "BIG5-HKSCS");
  EXPECT_TRUE(hkscs.close);
  ASSERT_NE(hkscs.runner_up, nullptr);
  EXPECT_STREQ(hkscs.runner_up->charset, "BIG5");
}

// The bytes of text in HZ: GB2312's bytes without their top bits between
// "~{" and "~}". glibc's iconv has no HZ to write it.
Bytes hz(const std::string& ascii_before, const char* chinese, const std::string& after) {
  Bytes out(ascii_before.begin(), ascii_before.end());
  out.push_back('~');
  out.push_back('{');
  for (const uint8_t byte : encode("GB2312", chinese)) out.push_back(byte & 0x7F);
  out.push_back('~');
  out.push_back('}');
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

Bytes marked(const Bytes& mark, const Bytes& text) {
  Bytes out(mark.size() + text.size());
  std::copy(text.begin(), text.end(), std::copy(mark.begin(), mark.end(), out.begin()));
  return out;
}

TEST(Deep, NamesTheEncodingsPeopleHaveBeyondTheLibrarys) {
  const char* chinese = "中文文本，这是测试。简体中文的例子。\n";
  const Bytes le_mark = {0xFF, 0xFE, 0, 0};
  const Bytes be_mark = {0, 0, 0xFE, 0xFF};
  struct Case {
    const char* what;
    Bytes bytes;
    const char* answer;
  } const cases[] = {
      {"UTF-32LE", encode("UTF-32LE", chinese), "UTF-32LE"},
      {"UTF-32BE", encode("UTF-32BE", chinese), "UTF-32BE"},
      // FF FE 00 00 begins as UTF-16LE's mark does.
      {"UTF-32LE marked", marked(le_mark, encode("UTF-32LE", chinese)), "UTF-32LE"},
      {"UTF-32BE marked", marked(be_mark, encode("UTF-32BE", chinese)), "UTF-32BE"},
      {"UTF-32LE English", encode("UTF-32LE", "Plain English text, a line of it.\n"), "UTF-32LE"},
      {"ISO-2022-JP", encode("ISO-2022-JP", "日本語のテキストです。これはテストです。\n"),
       "ISO-2022-JP"},
      {"ISO-2022-KR", encode("ISO-2022-KR", "한국어 텍스트입니다. 이것은 시험입니다.\n"),
       "ISO-2022-KR"},
      {"ISO-2022-CN", encode("ISO-2022-CN", chinese), "ISO-2022-CN"},
      {"HZ", hz("Subject: ", "中文文本，这是测试。简体中文的例子。", "\n"), "HZ-GB-2312"},
      // 똠 and 햏 are beyond EUC-KR's syllables.
      {"CP949", encode("CP949", "똠방각하 햏자 한국어 텍스트입니다.\n"), "CP949"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Deep deep = judged(c.bytes);
    EXPECT_STREQ(deep.charset->charset, c.answer);
    EXPECT_FALSE(vellora::tool::is_weak(deep));
  }
  // An ASCII text with the characters of an escape is ASCII still.
  const std::string tilde = "Press ~{ to fold, ~} to unfold; ESC $ B is not one.\n";
  EXPECT_STREQ(judged(Bytes(tilde.begin(), tilde.end())).charset->name, "ASCII");
}

// Short texts give each reading a few characters only: the answer is the
// charset that wrote them, or it says it is not sure; never another
// charset as if sure.
TEST(Deep, AShortTextIsItsCharsetOrAWeakAnswer) {
  struct Case {
    const char* text;
    const char* written_in;
    const char* answer;  // the iconv name of a right answer
  } const cases[] = {
      {"排除包含 CACHEDIR.TAG 的目录", "GBK", "GBK"},  // spaced as Korean words are
      {"只为指定的用户", "GBK", "GBK"},                 // 只为 is valid UTF-8
      {"简体中文的例子，还有𠀀字。", "GB18030", "GB18030"},
      {"파일을 찾을 수 없습니다", "EUC-KR", "EUC-KR"},
      {"背景色：黒", "EUC-JP", "EUC-JP"},
      {"不正な値です", "UTF-16LE", "UTF-16LE"},       // no byte above 0x7F, no zero
      {"は上位", "UTF-16LE", "UTF-16LE"},
      {"衝", "ISO-2022-JP", "ISO-2022-JP"},
      {"中文", "UTF-32BE", "UTF-32BE"},
      {"Nie znaleziono plików", "ISO-8859-2", "UNKNOWN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    const Deep deep = judged(encode(c.written_in, c.text));
    if (!vellora::tool::is_weak(deep)) {
      EXPECT_STREQ(deep.charset->charset, c.answer);
    }
  }
}

// Short lines whose bytes other charsets read as strings of possible
// characters in an order no text of their language has: the answer is the
// charset that wrote them, or a weak one; never the other reading as sure.
TEST(Deep, ALineReadsAsItsOwnLanguageNotAsCharactersInNoLanguagesOrder) {
  struct Case {
    const char* text;
    const char* written_in;
    const char* answer;
  } const cases[] = {
      {"파일을 저장합니다.", "EUC-KR", "EUC-KR"},            // not GBK's 颇老阑 历厘钦聪促
      {"키보드를 사용하여:", "EUC-KR", "EUC-KR"},            // not EUC-JP's 徹左球研 紫遂馬食
      {"참고문헌 데이터베이스로부터", "EUC-KR", "EUC-KR"},  // not GBK's 曼绊巩清 ...
      {"尧曰篇", "GBK", "GBK"},                              // not UTF-8's ҢԻƪ
      {"愁么愁，愁么愁。", "GBK", "GBK"},                    // not EUC-KR's 놀척놀，놀척놀。
      {"楕円形 / 多角形", "SHIFT_JIS", "CP932"},             // not EUC-KR's
      {"楕円形 / 多角形", "EUC-JP", "EUC-JP"},
      {"鹹薑", "BIG5-HKSCS", "BIG5-HKSCS"},                  // not GB18030's 男沥
      // Every character's two bytes a sequence of valid UTF-8, sixteen of
      // them: not UTF-8's ʵʱģʽ...
      {"实时模式: 只写目录值, 也写页值; 缺省为小模式", "GBK", "GBK"},
      {"只写目录值, 也写页值", "GBK", "GBK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    const Deep deep = judged(encode(c.written_in, c.text));
    if (!vellora::tool::is_weak(deep)) {
      EXPECT_STREQ(deep.charset->charset, c.answer) << "margin " << deep.margin;
    }
  }
}

// UTF-16 without a mark is tried whatever its bytes look like: 64 bytes of
// a poem have no zero byte and few above 0x7F, and a line of underscores
// read in the wrong order is 开开开 (U+5F00, a common character).
TEST(Deep, Utf16IsTriedWhateverItsBytesLookLike) {
  const std::string poem = "床前明月光，疑是地上霜。举头望明月，低头思故乡。白日依山尽，黄河入海流。";
  struct Case {
    std::string text;
    const char* written_in;
  } const cases[] = {
      {poem, "UTF-16LE"},
      {poem, "UTF-16BE"},
      {std::string(31, '_') + "\n", "UTF-16BE"},
      {std::string(31, '_') + "\n", "UTF-16LE"},
      {"《咬蜀》\n", "UTF-16LE"},  // 18 bytes, control bytes among them
      {"《咬蜀》\n", "UTF-16BE"},
      // A catalogue's message that begins with a BEL, a control no text holds.
      {"\a等待输入超时：自动注销\n\n\t-%s 或 -o", "UTF-16LE"},
      {"\a等待输入超时：自动注销\n\n\t-%s 或 -o", "UTF-16BE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written_in) + ": " + c.text);
    Bytes bytes = encode(c.written_in, c.text);
    if (bytes.size() > 64) bytes.resize(64);
    const Deep deep = judged(bytes);
    EXPECT_NE(deep.charset, &vellora::tool::kBinary);
    EXPECT_NE(deep.charset, &vellora::tool::kUnknown);
    if (!deep.byte_order) {
      EXPECT_STREQ(deep.charset->charset, c.written_in) << "margin " << deep.margin;
    }
  }
}

// The escapes of a 7-bit charset may come after pages of ASCII.
TEST(Deep, EscapesAreFoundAnywhereInWhatIsRead) {
  std::string ascii;
  while (ascii.size() < 9000) ascii += ".\\\" a page of roff comments before the text\n";
  struct Case {
    const char* written_in;
    const char* text;
  } const cases[] = {
      {"ISO-2022-JP", "日本語のテキストです。これはテストです。\n"},
      {"ISO-2022-KR", "한국어 텍스트입니다. 이것은 시험입니다.\n"},
      {"ISO-2022-CN", "中文文本，这是测试。简体中文的例子。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written_in);
    Bytes bytes(ascii.begin(), ascii.end());
    const Bytes text = encode(c.written_in, c.text);
    bytes.insert(bytes.end(), text.begin(), text.end());
    const Deep deep = judged(bytes);
    EXPECT_STREQ(deep.charset->charset, c.written_in);
    EXPECT_FALSE(vellora::tool::is_weak(deep));
  }
  const Bytes late_hz = hz(ascii, "中文文本，这是测试。", "\n");
  EXPECT_STREQ(judged(late_hz).charset->charset, "HZ-GB-2312");
}

TEST(Deep, BytesThatNoByteOrderReadsAsTextAreBinary) {
  Bytes bytes;
  for (unsigned i = 0; i < 4096; ++i) bytes.push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
  EXPECT_STREQ(judged(bytes).charset->name, "BINARY");
}

}  // namespace
