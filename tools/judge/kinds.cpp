#include "tools/judge/kinds.h"

#include <iterator>

namespace vellora::tool {
namespace {

struct Block {
  uint32_t first;
  uint32_t last;
  Kind kind;
};

// The blocks beyond ASCII, in order; code points between them are other.
constexpr Block kBlocks[] = {
    {0x0080, 0x009F, Kind::control},     {0x00A0, 0x00BF, Kind::symbol},
    {0x00C0, 0x02AF, Kind::letter},      {0x02B0, 0x02FF, Kind::symbol},
    {0x0370, 0x058F, Kind::letter},      {0x0590, 0x08FF, Kind::letter},
    // U+0900, U+0A00, U+0D00 and U+2000 are what a tab, a line feed, a
    // carriage return and a space of UTF-16 give in the wrong byte order:
    // text never holds them.
    {0x0900, 0x0900, Kind::other},       {0x0901, 0x09FF, Kind::letter},
    {0x0A00, 0x0A00, Kind::other},       {0x0A01, 0x0CFF, Kind::letter},
    {0x0D00, 0x0D00, Kind::other},       {0x0D01, 0x0DFF, Kind::letter},
    {0x0E00, 0x0EFF, Kind::letter},
    {0x10A0, 0x10FF, Kind::letter},      {0x1100, 0x11FF, Kind::jamo},
    {0x1E00, 0x1FFF, Kind::letter},      {0x2000, 0x2000, Kind::other},
    {0x2001, 0x200F, Kind::symbol},
    {0x2010, 0x206F, Kind::symbol},      {0x2070, 0x20CF, Kind::symbol},
    {0x2100, 0x2BFF, Kind::symbol},      {0x2E00, 0x2E7F, Kind::symbol},
    {0x2E80, 0x2FDF, Kind::rare_han},    {0x2FF0, 0x303F, Kind::symbol},
    {0x3040, 0x30FA, Kind::kana},        {0x30FB, 0x30FB, Kind::symbol},
    {0x30FC, 0x30FF, Kind::kana},        {0x3100, 0x312F, Kind::symbol},
    {0x3130, 0x318F, Kind::jamo},      {0x3190, 0x31EF, Kind::symbol},
    {0x31F0, 0x31FF, Kind::kana},        {0x3200, 0x33FF, Kind::symbol},
    {0x3400, 0x4DBF, Kind::rare_han},    {0x4DC0, 0x4DFF, Kind::symbol},
    {0x4E00, 0x9FFF, Kind::han},         {0xA700, 0xA71F, Kind::symbol},
    {0xA720, 0xA7FF, Kind::letter},      {0xA960, 0xA97F, Kind::jamo},
    {0xAC00, 0xD7A3, Kind::hangul},      {0xD7B0, 0xD7FF, Kind::jamo},
    {0xD800, 0xF8FF, Kind::private_use}, {0xF900, 0xFAFF, Kind::rare_han},
    {0xFB00, 0xFDCF, Kind::letter},      {0xFDD0, 0xFDEF, Kind::private_use},
    {0xFDF0, 0xFDFF, Kind::letter},      {0xFE10, 0xFE1F, Kind::symbol},
    {0xFE30, 0xFE6F, Kind::symbol},      {0xFE70, 0xFEFE, Kind::letter},
    {0xFEFF, 0xFEFF, Kind::symbol},      {0xFF00, 0xFF64, Kind::symbol},
    {0xFF65, 0xFF9F, Kind::half_kana},   {0xFFA0, 0xFFDC, Kind::jamo},
    {0xFFE0, 0xFFEE, Kind::symbol},      {0xFFF0, 0xFFFF, Kind::private_use},
    {0x1F000, 0x1FAFF, Kind::symbol},    {0x20000, 0x3FFFF, Kind::rare_han},
    {0xF0000, 0x10FFFF, Kind::private_use},
};

constexpr bool ordered() {
  for (size_t i = 1; i < std::size(kBlocks); ++i) {
    if (kBlocks[i].first <= kBlocks[i - 1].last) return false;
  }
  return true;
}
static_assert(ordered(), "the blocks are in order and do not overlap");

constexpr Kind block_kind(uint32_t c) {
  for (const Block& block : kBlocks) {
    if (c >= block.first && c <= block.last) return block.kind;
  }
  return Kind::other;
}

// Whether a block starts or ends inside the page of 256 code points.
constexpr bool mixed(uint32_t page) {
  const uint32_t start = page << 8;
  const uint32_t end = start | 0xFF;
  for (const Block& block : kBlocks) {
    if ((block.first > start && block.first <= end) || (block.last >= start && block.last < end)) {
      return true;
    }
  }
  return false;
}

constexpr size_t kMixedPages = [] {
  size_t n = 0;
  for (uint32_t page = 0; page < 256; ++page) n += mixed(page);
  return n;
}();

// The Basic Multilingual Plane in two steps: a page of 256 code points is
// all of one kind, or has a table of its own.
struct Pages {
  uint8_t kind_or_table[256];  // a Kind, or kTable + the index of its table
  uint8_t tables[kMixedPages][256];
};
constexpr uint8_t kTable = 0x80;

constexpr Pages make_pages() {
  Pages pages{};
  size_t next = 0;
  for (uint32_t page = 0; page < 256; ++page) {
    if (!mixed(page)) {
      pages.kind_or_table[page] = static_cast<uint8_t>(block_kind(page << 8));
      continue;
    }
    for (uint32_t low = 0; low < 256; ++low) {
      pages.tables[next][low] = static_cast<uint8_t>(block_kind(page << 8 | low));
    }
    pages.kind_or_table[page] = static_cast<uint8_t>(kTable + next++);
  }
  return pages;
}

constexpr Pages kPages = make_pages();

}  // namespace

Kind kind_of_rest(uint32_t c) {
  if (c <= 0xFFFF) {
    const uint8_t page = kPages.kind_or_table[c >> 8];
    return static_cast<Kind>(page < kTable ? page : kPages.tables[page - kTable][c & 0xFF]);
  }
  size_t low = 0;
  size_t high = std::size(kBlocks);
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (c < kBlocks[middle].first) {
      high = middle;
    } else if (c > kBlocks[middle].last) {
      low = middle + 1;
    } else {
      return kBlocks[middle].kind;
    }
  }
  return Kind::other;
}

}  // namespace vellora::tool
