#include "detect/txt_freq_table.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <span>

#include "detect/txt_freq_codes.h"

int16_t txt_freq_table[TXT_FREQ_ROWS][TXT_FREQ_COLS];

namespace {

// 1 once the table is built, 0 before. Checked first so that every call after
// the build costs one load. pthread_once rather than std::call_once keeps the
// library free of libstdc++'s thread-local once machinery.
std::atomic<int32_t> g_built{0};
pthread_once_t g_build_once = PTHREAD_ONCE_INIT;
std::atomic<uint32_t> g_builds{0};

struct Cell {
  int row;
  int column;
};

// Where each code page's code is entered. Big5 trails run 0x40-0x7E and
// 0xA1-0xFE, packed without the gap; GBK trails keep theirs (0x7F unused).
constexpr Cell big5_position(TxtCode code) {
  return {code.lead - 0xA1, code.trail <= 0x7E ? code.trail - 0x40 : code.trail - 0x61};
}
constexpr Cell gbk_position(TxtCode code) { return {code.lead - 0x81, code.trail - 0x40}; }
constexpr Cell gb2312_position(TxtCode code) { return {code.lead - 0xA1, code.trail - 0xA1}; }

constexpr bool inside(Cell cell) {
  return cell.row >= 0 && cell.row < TXT_FREQ_ROWS && cell.column >= 0 &&
         cell.column < TXT_FREQ_COLS;
}

template <typename Position>
constexpr bool all_inside(std::span<const TxtCode> codes, Position position) {
  for (TxtCode code : codes) {
    if (!inside(position(code))) return false;
  }
  return true;
}

static_assert(std::size(txt_traditional_big5) == 601 && std::size(txt_traditional_gbk) == 601);
static_assert(std::size(txt_simplified_gb2312) == 600);
static_assert(all_inside(txt_traditional_big5, big5_position));
static_assert(all_inside(txt_traditional_gbk, gbk_position));
static_assert(all_inside(txt_simplified_gb2312, gb2312_position));

// Enters a list most frequent first: its first code weighs top, each next one less.
template <typename Position>
void enter(std::span<const TxtCode> codes, int top, Position position, int skipped = -1) {
  for (int p = 0; p < static_cast<int>(codes.size()); ++p) {
    if (p == skipped) continue;
    const Cell cell = position(codes[static_cast<size_t>(p)]);
    txt_freq_table[cell.row][cell.column] = static_cast<int16_t>(top - p);
  }
}

// Three passes into the one table; where two meet at a cell the later wins.
void build() {
  std::memset(txt_freq_table, 0, sizeof txt_freq_table);
  enter(txt_traditional_big5, 600, big5_position);
  enter(txt_traditional_gbk, 600, gbk_position, txt_gbk_skipped_index);
  enter(txt_simplified_gb2312, 599, gb2312_position);
  g_builds.fetch_add(1, std::memory_order_relaxed);
  g_built.store(1, std::memory_order_release);
}

}  // namespace

void txt_type_init() {
  if (g_built.load(std::memory_order_acquire) == 1) return;
  pthread_once(&g_build_once, build);
}

uint32_t txt_freq_table_builds() { return g_builds.load(std::memory_order_relaxed); }
