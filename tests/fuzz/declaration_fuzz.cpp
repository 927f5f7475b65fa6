// Fuzz target: a text's declarations of its charset, found and written
// anew. The first byte picks the charset written, the rest is the text.
// Every declaration found lies inside the text and over no other; how
// many there are does not depend on the room given for them; and what
// declare() makes of the text is the text with each declared name alone
// replaced, where it did not already name the charset.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/convert/declaration.h"
#include "tools/judge/transcode.h"

using vellora::tool::declare;
using vellora::tool::Declared;
using vellora::tool::find_declarations;
using vellora::tool::same_charset_name;
using vellora_fuzz::require;

namespace {

// Names of one charset spelt otherwise too, longer and shorter than the
// names texts declare.
constexpr std::string_view kCharsets[] = {"UTF-8", "utf8", "GBK", "GB18030", "BIG5-HKSCS", "x"};

// As many as declare() writes.
constexpr size_t kMost = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view charset = kCharsets[data[0] % std::size(kCharsets)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  Declared found[kMost];
  const size_t count = find_declarations(text, found, kMost);
  Declared roomy[4 * kMost];
  require(find_declarations(text, roomy, std::size(roomy)) == count,
          "the count does not depend on the room for them");
  const size_t kept = std::min(count, kMost);
  for (size_t i = 0; i < kept; ++i) {
    require(found[i].at == roomy[i].at && found[i].length == roomy[i].length,
            "the same declarations, whatever the room");
  }

  std::vector<Declared> in_order(found, found + kept);
  std::sort(in_order.begin(), in_order.end(),
            [](const Declared& a, const Declared& b) { return a.at < b.at; });
  std::string expected;
  size_t from = 0;
  size_t rewritten = 0;
  for (const Declared& name : in_order) {
    require(name.length > 0 && name.at <= text.size() && name.length <= text.size() - name.at,
            "a declared name lies inside the text");
    require(name.at >= from, "no declared name over another");
    expected.append(text, from, name.at - from);
    const std::string_view old = std::string_view(text).substr(name.at, name.length);
    if (same_charset_name(old, charset)) {
      expected += old;
    } else {
      expected += charset;
      ++rewritten;
    }
    from = name.at + name.length;
  }
  expected.append(text, from);

  std::string written = text;
  require(declare(written, charset) == rewritten, "declare() counts the names it wrote");
  require(written == expected, "the text with the declared names alone written anew");
  return 0;
}
