#include "tools/judge/deep.h"

#include <stdint.h>
#include <string.h>

#include "tools/judge/deep/candidate.h"
#include "tools/judge/deep/escapes.h"
#include "tools/judge/deep/settle.h"
#include "tools/judge/deep/unicode.h"
#include "tools/judge/facts.h"

namespace vellora::tool {
namespace {

using deeper::answer;
using deeper::by_escapes;
using deeper::by_utf16;
using deeper::by_utf16_over_ascii;
using deeper::by_utf32;
using deeper::Candidate;
using deeper::candidate;
using deeper::kHead;
using deeper::settle;

// Bits of evidence a character at least that make a GBK or Big5 reading
// too sure for another reading to lead it clearly.
constexpr int32_t kSureBitsPerCharacter = 6;

const Charset* charset_of_mark(const uint8_t* bytes, size_t size) {
  // UTF-32's little-endian mark begins as UTF-16's does: it goes first.
  if (size >= 4 && memcmp(bytes, "\xFF\xFE\0\0", 4) == 0) return &kUtf32le;
  if (size >= 4 && memcmp(bytes, "\0\0\xFE\xFF", 4) == 0) return &kUtf32be;
  const uint32_t count = size < TXT_SAMPLE_SIZE ? static_cast<uint32_t>(size) : TXT_SAMPLE_SIZE;
  switch (txt_mark_of(bytes, count).type) {
    case TXT_ENCODE_UNICODE:
      return &kUtf16le;
    case TXT_ENCODE_UNICODE_BE:
      return &kUtf16be;
    case TXT_ENCODE_UTF8:
      return &kUtf8;
    default:
      return nullptr;
  }
}

}  // namespace

const char* how_name(How how) {
  switch (how) {
    case How::empty:
      return "empty";
    case How::mark:
      return "mark";
    case How::binary:
      return "binary";
    case How::ascii:
      return "ascii";
    case How::utf8:
      return "utf8";
    case How::text:
      return "text";
    case How::unknown:
      return "unknown";
  }
  return "?";
}

Deep deep_judge(const uint8_t* bytes, size_t size, bool more_follows) {
  if (size == 0) return answer(kEmpty, How::empty, 0);
  if (const Charset* marked = charset_of_mark(bytes, size)) return answer(*marked, How::mark, size);

  const size_t head = size < kHead ? size : kHead;
  const Facts facts = facts_of(bytes, head);
  // Where the bytes beyond ASCII start (size for none); with zero bytes,
  // no text of bytes at all.
  size_t text_at = facts.first_high;
  if (text_at == head && facts.zeros == 0) text_at = head + first_high(bytes + head, size - head);
  // Before the test for bytes text does not hold: ISO-2022-KR shifts with
  // SO and SI.
  if (text_at == size && facts.zeros == 0) {
    Deep deep = answer(kAscii, How::text, size);
    if (by_escapes(deep, bytes, size, more_follows)) return deep;
  }
  if (holds_non_text(facts)) {
    Deep deep = answer(kBinary, How::binary, size);
    if (!by_utf32(deep, bytes, size, more_follows)) by_utf16(deep, bytes, size, more_follows, true);
    return deep;
  }
  if (text_at == size) {
    // UTF-16 of kana and Han whose bytes are all below 0x80 has no zero
    // byte: it is that where it reads as text and clearly better than the
    // ASCII does.
    Deep deep = answer(kAscii, How::ascii, size);
    if (by_utf16_over_ascii(deep, bytes, size, more_follows)) return deep;
    deep = answer(kAscii, How::ascii, size);
    deep.ascii_only = more_follows;
    return deep;
  }
  // Every byte before text_at is ASCII, which is no lead byte in any of the
  // charsets here, so the text's characters start there.
  Deep deep = answer(kUnknown, How::unknown, size);
  deep.skipped = text_at;
  settle(deep, bytes, size, more_follows);
  return deep;
}

bool reads_surely_as_chinese(const Charset& charset, const uint8_t* bytes, size_t size, bool cut) {
  if (&charset != &kGbk && &charset != &kBig5) return false;
  const Model model = &charset == &kGbk ? Model::simplified : Model::traditional;
  const Candidate c = candidate(charset, bit(model), bytes, size, cut);
  // Chinese text costs a few bits a character under its model, far less
  // than its two bytes as bytes (16 bits); another text read as GBK or
  // Big5, nearly as much as its bytes or more.
  const auto beyond = static_cast<int32_t>(beyond_ascii(c.reading));
  return c.reading.clean && c.reading.score.impossible == 0 && beyond >= 8 &&
         c.evidence >= kSureBitsPerCharacter * kQuarters * beyond;
}

bool is_weak(const Deep& deep) {
  return deep.charset == &kEmpty || deep.charset == &kBinary || deep.charset == &kUnknown ||
         deep.ascii_only || deep.byte_order || deep.close || deep.unclean;
}

}  // namespace vellora::tool
