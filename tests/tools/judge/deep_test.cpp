// The deeper look on the hard kinds of text: what each decoding reads as,
// not the byte scores, decides. Each text is real text in a charset iconv
// wrote; the answer is the charset that gives it back.
#include "tools/judge/deep.h"

#include <gtest/gtest.h>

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

// 传体 in GBK is 換极 in Big5: common characters in both, so nothing tells.
TEST(Deep, ACloseCallSaysSoAndNamesTheRunnerUp) {
  const Deep deep = judged(encode("GBK", "传体"));
  EXPECT_TRUE(deep.close);
  ASSERT_NE(deep.runner_up, nullptr);
  EXPECT_STREQ(deep.charset->charset, "GBK");
  EXPECT_STREQ(deep.runner_up->charset, "BIG5");
  EXPECT_LT(deep.margin, 3 * 4);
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

TEST(Deep, BytesThatNoByteOrderReadsAsTextAreBinary) {
  Bytes bytes;
  for (unsigned i = 0; i < 4096; ++i) bytes.push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
  EXPECT_STREQ(judged(bytes).charset->name, "BINARY");
}

}  // namespace
