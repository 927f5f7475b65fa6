// The frequency table against its source: every code re-derived from the
// lists file with iconv, the whole table rebuilt from those codes, and the
// figures the table is known by.

#include "detect/txt_freq_table.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "detect/txt_freq_codes.h"
#include "tests/detect/detect_test_support.h"

namespace {

using vellora_test::Bytes;
using vellora_test::encode;
using vellora_test::FreqLists;
using vellora_test::read_freq_lists;

// The lists file is read on the first call only. The references handed out stay valid until the
// program ends, so tests may keep them in their case tables.
const FreqLists& lists() {
  static const FreqLists loaded = read_freq_lists(VELLORA_FREQ_LISTS);
  return loaded;
}

// A character that does not encode to two bytes records a failure and gives {0, 0} instead of
// reading past the result. Every placement turns that pair into a negative row, which the range
// check in the table rebuild catches.
TxtCode code_of(const char* charset, const std::string& character) {
  const Bytes bytes = encode(charset, character);
  EXPECT_EQ(bytes.size(), 2u) << character << " in " << charset;
  return bytes.size() == 2 ? TxtCode{bytes[0], bytes[1]} : TxtCode{0, 0};
}

// Signed members let a code outside the table show up as a negative index. The ordering, row
// before column, makes a cell usable as a map key.
struct Cell {
  int row;
  int column;
  bool operator==(const Cell&) const = default;
  auto operator<=>(const Cell&) const = default;
};

// Where a code is entered, by code page.
Cell big5_position(TxtCode c) {
  // Big5 trails come in two runs, 40-7E and A1-FE, and the second offset closes most of the gap:
  // 7E goes to column 62 and A1 to 64. AA BA gives row 9, column 0xBA - 0x61 = 89.
  return {c.lead - 0xA1, c.trail <= 0x7E ? c.trail - 0x40 : c.trail - 0x61};
}
// Trails are entered as one run with no gap taken out, so B5 C4 gives (52, 132) and trail FE gives
// column 190.
Cell gbk_position(TxtCode c) { return {c.lead - 0x81, c.trail - 0x40}; }
// The same bytes B5 C4 give (20, 35) here. All three placements share one array, which is how
// different characters come to claim the same cell.
Cell gb2312_position(TxtCode c) { return {c.lead - 0xA1, c.trail - 0xA1}; }

// Where each scorer reads a byte pair.
Cell gbk_reading(uint8_t lead, uint8_t trail) {
  // From 7E up the offset is one more than the one used for entering, so 7D and 7E both read
  // column 61, and C4 reads 131 although it was entered at 132.
  return {lead - 0x81, trail <= 0x7D ? trail - 0x40 : trail - 0x41};
}
Cell big5_reading(uint8_t lead, uint8_t trail) {
  // This differs from the Big5 placement at trail 7E, which is entered at column 62 but read at
  // 29. Trails from A1 up read where they were entered.
  return {lead - 0xA1, trail <= 0x7D ? trail - 0x40 : trail - 0x61};
}

// No bounds are checked, so the cell must lie inside the table. It reads whichever table is in
// place, including one a test has substituted.
int16_t at(Cell cell) { return txt_freq_table[cell.row][cell.column]; }

class FreqTable : public ::testing::Test {
 protected:
  // The table must be in place before a test reads it. Repeated calls are harmless, as the
  // second-init test shows.
  void SetUp() override { txt_type_init(); }
};

TEST(FreqCodes, EveryCodeIsItsListCharacterInTheCodePage) {
  struct Case {
    const char* name;
    const std::vector<std::string>& characters;
    const char* charset;
    std::span<const TxtCode> codes;
  };
  // The simplified codes are checked under two charset names, so both must encode every character
  // to the same bytes.
  const Case cases[] = {
      {"traditional, Big5", lists().traditional, "BIG5", txt_traditional_big5},
      {"traditional, GBK", lists().traditional, "GBK", txt_traditional_gbk},
      {"simplified, GB2312", lists().simplified, "GB2312", txt_simplified_gb2312},
      {"simplified, EUC-CN", lists().simplified, "EUC-CN", txt_simplified_gb2312},
  };
  // The sizes fix where the weights end: traditional runs from 600 at position 0 to 0 at position
  // 600, simplified from 599 to 0 at position 599.
  ASSERT_EQ(lists().traditional.size(), 601u);
  ASSERT_EQ(lists().simplified.size(), 600u);
  for (const Case& c : cases) {
    // Fatal, because the loop below uses one position to index both sequences.
    ASSERT_EQ(c.codes.size(), c.characters.size()) << c.name;
    for (size_t p = 0; p < c.codes.size(); ++p) {
      const TxtCode expected = code_of(c.charset, c.characters[p]);
      EXPECT_TRUE(c.codes[p].lead == expected.lead && c.codes[p].trail == expected.trail)
          << c.name << ": position " << p << " (" << c.characters[p] << ")";
    }
  }
  EXPECT_EQ(lists().traditional.at(static_cast<size_t>(txt_gbk_skipped_index)), "機");
}

TEST_F(FreqTable, EqualsTheThreePassesOverTheListsCellForCell) {
  // The cells start at 0, so any cell that no pass writes is expected to hold 0.
  std::vector<std::array<int16_t, TXT_FREQ_COLS>> expected(TXT_FREQ_ROWS);
  std::map<Cell, int> writes;
  // A pass overwrites what an earlier one left. The lambda returns nothing because a fatal
  // assertion needs that, and such an assertion ends only the current pass.
  auto pass = [&](const std::vector<std::string>& characters, const char* charset, int top,
                  Cell (*position)(TxtCode), const std::string& skipped) {
    for (size_t p = 0; p < characters.size(); ++p) {
      // The position still advances past a skipped character, so the weights of those after it do
      // not shift.
      if (characters[p] == skipped) continue;
      const Cell cell = position(code_of(charset, characters[p]));
      ASSERT_TRUE(cell.row >= 0 && cell.row < TXT_FREQ_ROWS && cell.column >= 0 &&
                  cell.column < TXT_FREQ_COLS);
      expected[static_cast<size_t>(cell.row)][static_cast<size_t>(cell.column)] =
          static_cast<int16_t>(top - static_cast<int>(p));
      // Entries of weight 0 are counted too, so a collision shows even where the value alone would
      // not reveal it.
      ++writes[cell];
    }
  };
  // The order of the passes decides shared cells: (3, 66) gets 598 from the first and ends at 55
  // from the second.
  pass(lists().traditional, "BIG5", 600, big5_position, "");
  pass(lists().traditional, "GBK", 600, gbk_position, "機");
  pass(lists().simplified, "GB2312", 599, gb2312_position, "");

  int differences = 0;
  for (int r = 0; r < TXT_FREQ_ROWS; ++r) {
    for (int c = 0; c < TXT_FREQ_COLS; ++c) {
      const int16_t want = expected[static_cast<size_t>(r)][static_cast<size_t>(c)];
      // Every mismatch is counted, but only the first ten are reported, so a badly wrong table
      // does not flood the output.
      if (txt_freq_table[r][c] != want && ++differences <= 10) {
        ADD_FAILURE() << "cell (" << r << ", " << c << ") holds " << txt_freq_table[r][c]
                      << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(differences, 0);
  int shared = 0;
  for (const auto& [cell, count] : writes) shared += count > 1 ? 1 : 0;
  EXPECT_EQ(shared, 22) << "cells where a later pass replaced an earlier one";
  // Comparing addresses shows that the table is used where it lies, not copied.
  EXPECT_EQ(&txt_freq_table[0][0], &txt_freq_image.cell[0][0]) << "the table in place is the image";
}

TEST_F(FreqTable, HoldsWeightsOneTo600InExactly1776Cells) {
  int nonzero = 0;
  std::vector<Cell> at_600;
  for (int r = 0; r < TXT_FREQ_ROWS; ++r) {
    for (int c = 0; c < TXT_FREQ_COLS; ++c) {
      const int16_t w = txt_freq_table[r][c];
      EXPECT_TRUE(w >= 0 && w <= 600) << "(" << r << ", " << c << ") = " << w;
      if (w != 0) ++nonzero;
      if (w == 600) at_600.push_back({r, c});
    }
  }
  // The three passes make 601 + 600 + 600 = 1801 writes. Taking off 22 replaced entries leaves
  // 1779 cells, and three of those hold weight 0.
  EXPECT_EQ(nonzero, 1776);
  // The scan goes row by row, which fixes this order. Only the two traditional passes start at
  // 600.
  EXPECT_EQ(at_600, (std::vector<Cell>{{9, 89}, {52, 132}}));
  // Row 125 is where GBK lead FE falls, and no listed character has that lead.
  for (int c = 0; c < TXT_FREQ_COLS; ++c) EXPECT_EQ(txt_freq_table[125][c], 0) << "row 125";
}

TEST_F(FreqTable, KnownCells) {
  struct Case {
    const char* what;
    Cell cell;
    int weight;
  };
  const Case cases[] = {
      {"的 at Big5 AA BA, pass 1", {9, 89}, 600},
      {"的 at GBK B5 C4, pass 2", {52, 132}, 600},
      {"的 at GB2312 B5 C4, pass 3", {20, 35}, 599},
      {"介 at Big5 A4 B6, weight 0", {3, 85}, 0},
      {"介 at GBK BD E9, weight 0", {60, 169}, 0},
      {"严 at GB2312 D1 CF, weight 0", {48, 46}, 0},
      {"機 at Big5 BE F7", {29, 150}, 541},
      {"GBK 99 43 of 機: 工 (GB2312 B9 A4) over 遊 (Big5 B9 43)", {24, 3}, 470},
      {"Big5 trail 7E, column 62: 才", {3, 62}, 429},
      {"Big5 trail 7E, column 62: 外", {4, 62}, 435},
      {"Big5 trail 7E, column 62: 年", {5, 62}, 510},
      {"Big5 trail 7E, column 62: 品", {10, 62}, 125},
      {"Big5 trail 7E, column 62: 業", {22, 62}, 263},
      {"GBK trail FE, column 190: 據", {18, 190}, 32},
      {"GBK trail FE, column 190: 會", {20, 190}, 581},
      {"GBK trail FE, column 190: 二", {53, 190}, 468},
      {"GBK trail FE, column 190: 服", {54, 190}, 110},
      {"GBK trail FE, column 190: 哈", {56, 190}, 302},
      {"GBK trail FE, column 190: 件", {59, 190}, 224},
      {"GBK trail FE, column 190: 政", {84, 190}, 317},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.cell), c.weight) << c.what;

  // These tie two cells above to their codes: BE F7 is entered at its own cell, while 99 43 points
  // at the cell that 工 holds.
  EXPECT_EQ(big5_position(code_of("BIG5", "機")), (Cell{29, 150}));
  EXPECT_EQ(gbk_position(code_of("GBK", "機")), (Cell{24, 3}));
}

TEST_F(FreqTable, ReadingsLandOnEntriesOfOtherPlacements) {
  // GBK reads high trails one column left of where they were entered.
  EXPECT_EQ(gbk_reading(0xB5, 0xC4), (Cell{52, 131}));
  // The weight belongs to the neighbouring trail: C3 - 0x40 is 131, the column that C4 - 0x41
  // reads.
  EXPECT_EQ(at(gbk_reading(0xB5, 0xC4)), 548) << "的 reads 得 (GBK B5 C3)";
  EXPECT_EQ(gbk_position(code_of("GBK", "得")), (Cell{52, 131}));
  // Big5 甥 lands on the simplified list's 的.
  EXPECT_EQ(code_of("BIG5", "甥").lead, 0xB5);
  EXPECT_EQ(code_of("BIG5", "甥").trail, 0x63);
  // 0x63 - 0x40 is 35, the column where GB2312 trail C4 was entered, and both leads give row 20.
  EXPECT_EQ(at(big5_reading(0xB5, 0x63)), 599);
}

TEST_F(FreqTable, TheTwentyTwoReplacedCells) {
  struct Entry {
    const char* character;
    const char* charset;
    int weight;
  };
  struct Case {
    Cell cell;
    Entry earlier;
    Entry final;
  };
  const Case cases[] = {
      {{3, 66}, {"不", "BIG5", 598}, {"剛", "GBK", 55}},
      {{3, 147}, {"水", "BIG5", 397}, {"動", "GBK", 466}},
      {{4, 51}, {"叫", "BIG5", 230}, {"卻", "GBK", 266}},
      {{4, 98}, {"永", "BIG5", 56}, {"參", "GBK", 192}},
      {{7, 4}, {"求", "BIG5", 227}, {"圖", "GBK", 135}},
      {{13, 151}, {"消", "BIG5", 21}, {"幾", "GBK", 344}},
      {{14, 74}, {"神", "BIG5", 286}, {"強", "GBK", 242}},
      {{15, 17}, {"討", "BIG5", 254}, {"安", "GB2312", 371}},
      {{15, 66}, {"除", "BIG5", 157}, {"般", "GB2312", 48}},
      {{18, 2}, {"處", "BIG5", 325}, {"常", "GB2312", 361}},
      {{18, 17}, {"被", "BIG5", 408}, {"換", "GBK", 170}},
      {{18, 51}, {"連", "BIG5", 304}, {"吃", "GB2312", 295}},
      {{20, 55}, {"硬", "BIG5", 8}, {"地", "GB2312", 575}},
      {{20, 59}, {"程", "BIG5", 410}, {"弟", "GB2312", 155}},
      {{22, 70}, {"概", "BIG5", 41}, {"风", "GB2312", 324}},
      {{23, 88}, {"號", "BIG5", 326}, {"根", "GB2312", 116}},
      {{23, 147}, {"路", "BIG5", 444}, {"樣", "GBK", 489}},
      {{24, 3}, {"遊", "BIG5", 5}, {"工", "GB2312", 470}},
      {{26, 15}, {"臺", "BIG5", 257}, {"话", "GB2312", 468}},
      {{26, 64}, {"說", "BIG5", 567}, {"会", "GB2312", 562}},
      {{29, 115}, {"戰", "BIG5", 270}, {"灣", "GBK", 388}},
      {{32, 46}, {"聲", "BIG5", 259}, {"料", "GB2312", 16}},
  };
  // The charset is made a string so that the comparisons look at text, not at pointers.
  auto placed = [](const Entry& e) {
    const TxtCode code = code_of(e.charset, e.character);
    const std::string charset = e.charset;
    return charset == "BIG5" ? big5_position(code)
           : charset == "GBK" ? gbk_position(code)
                              : gb2312_position(code);
  };
  // The weight is recomputed from the list position, so 工 at 470 must stand at position 599 - 470
  // = 129. A character absent from its list gives -1, which matches no expected weight.
  auto list_weight = [](const Entry& e) {
    const bool simplified = std::string(e.charset) == "GB2312";
    const auto& list = simplified ? lists().simplified : lists().traditional;
    for (size_t p = 0; p < list.size(); ++p) {
      if (list[p] == e.character) return (simplified ? 599 : 600) - static_cast<int>(p);
    }
    return -1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.earlier.character) + " replaced by " + c.final.character);
    // Both characters must land on the same cell, but only the later one's weight may remain
    // there.
    EXPECT_EQ(placed(c.earlier), c.cell);
    EXPECT_EQ(placed(c.final), c.cell);
    EXPECT_EQ(list_weight(c.earlier), c.earlier.weight);
    EXPECT_EQ(list_weight(c.final), c.final.weight);
    EXPECT_EQ(at(c.cell), c.final.weight);
  }
}

TEST_F(FreqTable, ASecondInitTouchesNoCell) {
  // A marker in a table of the test's own, which putting the table in place
  // again would replace.
  vellora_test::ScopedFreqTable table;
  // No built cell is negative, so this marker cannot be mistaken for a real weight.
  table.cells.cell[9][89] = -7;
  txt_type_init();
  EXPECT_EQ(txt_freq_table[9][89], -7);
  // SetUp has already called the init once, so the call above was a repeat and must not have built
  // again.
  EXPECT_EQ(txt_freq_table_builds(), 1u);
}

}  // namespace
