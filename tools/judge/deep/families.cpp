#include "tools/judge/deep/families.h"

#include "tools/judge/kinds.h"

namespace vellora::tool::deeper {
namespace {

// Whether Big5 bytes hold a character of the rows that Big5's readers read
// apart: C6A1 to C8FE (ETEN's kana and Cyrillic, Python's and Java's Big5;
// private use in glibc's BIG5; other symbols and kana in HKSCS) and F9FE.
bool in_disputed_big5_rows(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] < 0x81) continue;
    const uint8_t lead = bytes[i];
    const uint8_t trail = bytes[++i];
    if ((lead == 0xC6 && trail >= 0xA1) || lead == 0xC7 || lead == 0xC8 ||
        (lead == 0xF9 && trail == 0xFE)) {
      return true;
    }
  }
  return false;
}

// Whether Big5 bytes hold a character of F9D6 to F9FD: ETEN's box drawing
// and seven Han characters (裏 F9D8), which glibc's BIG5 and BIG5-HKSCS
// read alike and Python's Big5 not at all.
bool in_eten_row(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] < 0x81) continue;
    if (bytes[i] == 0xF9 && bytes[i + 1] >= 0xD6 && bytes[i + 1] <= 0xFD) return true;
    ++i;
  }
  return false;
}

}  // namespace

Candidate read_text(const Charset& charset, Models models, const Text& text, size_t size) {
  const bool cut = text.cut || size < text.size;
  return candidate(charset, models, text.bytes, size, cut, text.before, 1, text.skipped_cost);
}

Candidate read_family(const Family& family, const Text& text, size_t size) {
  Candidate c = read_text(*family.charset, family.models, text, size);
  // The wider charset also where the narrower gives only private use.
  const bool private_use = c.reading.kinds[static_cast<int>(Kind::private_use)] > 0;
  if (family.wider != nullptr && (!c.reading.clean || private_use)) {
    const Candidate wider = read_text(*family.wider, family.models, text, size);
    if (wider.reading.clean && (!c.reading.clean || ahead(wider, c))) c = wider;
  }
  if (family.charset != &kBig5) return c;
  // Where Big5's readers part, neither of glibc's two gives what the others
  // read: the answer says so rather than write one of them. Where only
  // Python's lacks the characters, the answer is the name that every
  // reader reads them by.
  if ((private_use || c.charset == &kBig5Hkscs) && in_disputed_big5_rows(text.bytes, size)) {
    c.disputed = c.charset == &kBig5 ? &kBig5Hkscs : &kBig5;
  } else if (c.charset == &kBig5 && c.reading.clean && in_eten_row(text.bytes, size)) {
    const Candidate wider = read_text(kBig5Hkscs, family.models, text, size);
    if (wider.reading.clean) c = wider;
  }
  return c;
}

}  // namespace vellora::tool::deeper
