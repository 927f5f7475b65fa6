// Charset names as iconv takes them: two names say one charset whatever
// their case, dashes, underscores and "//" suffixes, and no other.
#include "tools/judge/transcode.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
