// The double-byte families (GBK, Big5, Shift_JIS, EUC-JP, EUC-KR) and how
// each reads the text after the leading ASCII: its charset's reading, or
// the wider charset's where that decodes what the narrower does not.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <iterator>

#include "tools/judge/deep/candidate.h"

namespace vellora::tool::deeper {

// A charset, and the charset that decodes more where it does not (GB18030
// beyond GBK, HKSCS beyond Big5, CP949 beyond EUC-KR), and the language it
// writes.
struct Family {
  const Charset* charset;
  const Charset* wider;
  Models models;
};

inline constexpr Family kFamilies[] = {
    {&kGbk, &kGb18030, bit(Model::simplified)},
    {&kBig5, &kBig5Hkscs, bit(Model::traditional)},
    {&kShiftJis, nullptr, bit(Model::japanese)},
    {&kEucJp, nullptr, bit(Model::japanese)},
    {&kEucKr, &kCp949, bit(Model::korean)},
};
inline constexpr size_t kFamilyCount = std::size(kFamilies);

// What the text after the leading ASCII is to be read from.
struct Text {
  const uint8_t* bytes;
  size_t size;
  bool cut;              // more follows the size
  uint32_t before;       // the ASCII character before it, or 0
  size_t skipped;        // the ASCII before it
  int32_t skipped_cost;  // what it costs as ASCII
};

// The charset's reading of the text's first size bytes (size at most
// text.size), the ASCII before it priced in.
Candidate read_text(const Charset& charset, Models models, const Text& text, size_t size);

// The family's reading of the text's first size bytes. Where Big5's
// readers part (the rows that glibc's BIG5, BIG5-HKSCS and other readers
// read as different characters), the reading is disputed with the other
// one; ETEN's row F9D6-F9FD, which only some lack, reads as HKSCS.
Candidate read_family(const Family& family, const Text& text, size_t size);

}  // namespace vellora::tool::deeper
