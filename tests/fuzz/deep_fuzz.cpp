// Fuzz target: the deeper look on any bytes. The first byte says whether
// more of the input follows; the rest, an exactly sized heap copy, is the
// input's start. Whatever the bytes, the answer is one of the charsets it
// names, said consistently (how it knew, the runner-up and margin, the
// flags, the charsets rejected and where), the bytes are left as they were,
// and the same bytes get the same answer again.

#include <string.h>

#include <span>

#include "tests/fuzz/fuzz_support.h"
#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"
#include "tools/judge/transcode.h"

using namespace vellora::tool;
using vellora_fuzz::heap_copy;
using vellora_fuzz::require;

namespace {

bool named(const Charset* charset) {
  if (charset == nullptr) return false;
  for (const Charset* each : named_charsets()) {
    if (each == charset) return true;
  }
  return false;
}

bool same(const Deep& a, const Deep& b) {
  if (a.charset != b.charset || a.how != b.how || a.read != b.read || a.skipped != b.skipped ||
      a.scored != b.scored || a.runner_up != b.runner_up || a.margin != b.margin ||
      a.rejected_count != b.rejected_count || a.ascii_only != b.ascii_only ||
      a.byte_order != b.byte_order || a.close != b.close || a.unclean != b.unclean) {
    return false;
  }
  if (a.scored && (a.scores.gbk != b.scores.gbk || a.scores.big5 != b.scores.big5 ||
                   a.scores.utf8 != b.scores.utf8 || a.scores.unicode != b.scores.unicode)) {
    return false;
  }
  for (size_t i = 0; i < a.rejected_count; ++i) {
    if (a.rejected[i].charset != b.rejected[i].charset ||
        a.rejected[i].offset != b.rejected[i].offset) {
      return false;
    }
  }
  return true;
}

bool is_utf16(const Charset* charset) { return charset == &kUtf16le || charset == &kUtf16be; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    vellora_fuzz::quiet_log();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const bool more_follows = (data[0] & 1) != 0;
  const size_t n = size - 1 < kDeepSize ? size - 1 : kDeepSize;
  const auto bytes = heap_copy(data + 1, n);
  const Deep deep = deep_judge(bytes.get(), n, more_follows);
  require(n == 0 || memcmp(bytes.get(), data + 1, n) == 0, "the bytes are left as they were");

  const Charset* charset = deep.charset;
  const bool pseudo = charset == &kEmpty || charset == &kBinary || charset == &kUnknown;
  require(pseudo || named(charset), "the answer is a charset the deeper look names");
  require((charset == &kEmpty) == (n == 0) && (charset == &kEmpty) == (deep.how == How::empty),
          "EMPTY for no bytes, and only then");
  require((charset == &kBinary) == (deep.how == How::binary), "BINARY, how binary");
  require((charset == &kUnknown) == (deep.how == How::unknown), "UNKNOWN, how unknown");
  require((charset == &kAscii) == (deep.how == How::ascii), "ASCII, how ascii");
  require(deep.how != How::utf8 || charset == &kUtf8, "how utf8 is UTF-8");
  if (deep.how == How::mark) {
    require(mark_length(charset->charset, bytes.get(), n) > 0,
            "a mark's answer is the charset whose mark the bytes begin with");
  }
  require(deep.read <= n && deep.skipped <= n, "nothing past the bytes given");
  for (size_t i = 0; i < deep.skipped; ++i) require(bytes[i] < 0x80, "what is skipped is ASCII");
  require(!deep.ascii_only || (more_follows && charset == &kAscii),
          "ASCII only, where ASCII is all there was and more follows");
  require(!deep.byte_order || is_utf16(charset), "a byte order's doubt is UTF-16's");
  require(!deep.unclean || deep.how == How::text, "an unclean answer is a text's");
  if (deep.runner_up != nullptr) {
    require(named(deep.runner_up) && deep.runner_up != charset, "a runner-up is another charset");
    // Or beside ASCII that UTF-16 reads a little better: a close call.
    require(deep.how == How::text || (deep.how == How::ascii && deep.close && is_utf16(deep.runner_up)),
            "a runner-up beside a reading of text");
    // The margin is the lead over the likelier of the runner-up and no CJK
    // text at all; where the bytes read better as no text, it is below 0,
    // and such an answer is never a sure one.
    require(deep.margin >= 0 || is_weak(deep), "an answer that leads nothing is weak");
  }
  require(deep.rejected_count <= std::size(deep.rejected), "rejected within its room");
  for (size_t i = 0; i < deep.rejected_count; ++i) {
    const Rejected& rejected = deep.rejected[i];
    require(named(rejected.charset), "a rejected charset is one the deeper look names");
    require(rejected.offset <= n, "a charset fails inside the bytes");
    require(deep.unclean || rejected.charset != charset, "a clean answer is not rejected");
  }
  const bool weak = pseudo || deep.ascii_only || deep.byte_order || deep.close || deep.unclean;
  require(is_weak(deep) == weak, "is_weak says what the answer's flags say");

  // The same bytes elsewhere, judged again: the same answer.
  const auto again = heap_copy(data + 1, n);
  require(same(deep_judge(again.get(), n, more_follows), deep), "the same bytes, the same answer");

  // Checked for what it reads, not for its answer, which is a judgement's.
  reads_surely_as_chinese(kGbk, bytes.get(), n, more_follows);
  reads_surely_as_chinese(kBig5, bytes.get(), n, more_follows);
  return 0;
}
