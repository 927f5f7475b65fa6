// What a character is to the judgement: its kind, by the block it is in;
// controls, private use and unassigned blocks are what no text holds.
#include "tools/judge/kinds.h"

#include <gtest/gtest.h>

namespace {

using vellora::tool::Kind;
using vellora::tool::kind_of;

TEST(Kinds, EachKindByItsCharacters) {
  struct Case {
    uint32_t code_point;
    Kind kind;
  } const cases[] = {
      {'a', Kind::ascii},        {'\n', Kind::ascii},        {0x01, Kind::control},
      {0x7F, Kind::control},     {0x85, Kind::control},      {0xE9, Kind::letter},
      {0x0416, Kind::letter},    {0x00B7, Kind::symbol},     {0x2500, Kind::symbol},
      {0x3002, Kind::symbol},    {0xFF0C, Kind::symbol},     {0x7684, Kind::han},
      {0x9F98, Kind::han},       {0x3400, Kind::rare_han},   {0x20000, Kind::rare_han},
      {0xF900, Kind::rare_han},  {0x3042, Kind::kana},       {0x30A2, Kind::kana},
      {0x30FB, Kind::symbol},    {0xFF71, Kind::half_kana}, {0xAC00, Kind::hangul},
      {0xB1DC, Kind::hangul},  // 뇜
      {0x3131, Kind::jamo},
      {0xE000, Kind::private_use}, {0xFFFD, Kind::private_use}, {0xA000, Kind::other},
      {0x1F600, Kind::symbol},   {0x0A00, Kind::other},      {0x2000, Kind::other},
      {0x0A01, Kind::letter},    {0x2002, Kind::symbol},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_of(c.code_point), c.kind) << std::hex << c.code_point;
  }
}

}  // namespace
