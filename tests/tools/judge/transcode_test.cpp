// Charset names as iconv takes them: two names say one charset whatever
// their case, dashes, underscores and "//" suffixes, and no other.
#include "tools/judge/transcode.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/detect/detect_test_support.h"

namespace {

using vellora::tool::bare_charset_name;
using vellora::tool::same_charset_name;

TEST(CharsetNames, SayOneCharsetWhateverTheirSpelling) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"UTF-8", "UTF-8", true},
      {"utf8", "UTF-8", true},
      {"gb_2312", "GB2312", true},
      {"UTF-8//TRANSLIT", "utf-8", true},
      {"-UTF-8-", "UTF8", true},
      {"UTF-8", "UTF-16", false},
      {"UTF", "UTF-8", false},
      {"UTF-8", "UTF", false},
      {"GBK", "GB18030", false},
      {"", "", true},
      {"", "-", true},
      {"", "GBK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(same_charset_name(c.a, c.b), c.same);
    EXPECT_EQ(same_charset_name(c.b, c.a), c.same);
  }
}

TEST(CharsetNames, BareNameDropsIconvSuffixes) {
  EXPECT_EQ(bare_charset_name("UTF-8//TRANSLIT//IGNORE"), "UTF-8");
  EXPECT_EQ(bare_charset_name("GBK"), "GBK");
}

// HZ as pieces of any size give the text that the whole gives: a '~' or
// half a pair at a piece's end waits for the next piece, and a run goes on
// across pieces.
TEST(HzConversion, PiecesOfAnySizeGiveTheWholeText) {
  using namespace vellora::tool;
  const char* chinese = "中文文本，这是测试。";
  std::string hz = "Subject: ~~ ~{";
  for (const uint8_t byte : vellora_test::encode("GB2312", chinese)) hz += static_cast<char>(byte & 0x7F);
  hz += "~} and ~\nmore\n";
  const std::string text = std::string("Subject: ~ ") + chinese + " and more\n";
  for (const size_t piece : {hz.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
    SCOPED_TRACE(piece);
    Conversion conversion{};
    Unknown unknown{};
    ASSERT_TRUE(open_conversion(conversion, "HZ-GB-2312", "UTF-8", false, unknown));
    std::string out;
    std::string pending;
    for (size_t at = 0; at < hz.size(); at += piece) {
      pending += hz.substr(at, piece);
      const bool last = at + piece >= hz.size();
      size_t consumed = 0;
      Stop stop{};
      ASSERT_TRUE(convert(conversion, reinterpret_cast<const uint8_t*>(pending.data()),
                          pending.size(), last, out, consumed, stop));
      pending.erase(0, consumed);
    }
    EXPECT_EQ(out, text);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(conversion.offset, hz.size());
    close_conversion(conversion);
  }
}

}  // namespace
