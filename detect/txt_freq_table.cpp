#include "detect/txt_freq_table.h"

#include <sched.h>

#include <atomic>
#include <span>

#include "detect/txt_freq_codes.h"

namespace {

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
constexpr void enter(TxtFreqCells& table, std::span<const TxtCode> codes, int top,
                     Position position, int skipped = -1) {
  for (int p = 0; p < static_cast<int>(codes.size()); ++p) {
    if (p == skipped) continue;
    const Cell cell = position(codes[static_cast<size_t>(p)]);
    table.cell[cell.row][cell.column] = static_cast<int16_t>(top - p);
  }
}

// Three passes into the one table; where two meet at a cell the later wins.
constexpr TxtFreqCells build() {
  TxtFreqCells table{};
  enter(table, txt_traditional_big5, 600, big5_position);
  enter(table, txt_traditional_gbk, 600, gbk_position, txt_gbk_skipped_index);
  enter(table, txt_simplified_gb2312, 599, gb2312_position);
  return table;
}

constexpr int nonzero_cells(const TxtFreqCells& table) {
  int n = 0;
  for (const auto& row : table.cell) {
    for (int16_t w : row) n += w != 0 ? 1 : 0;
  }
  return n;
}

constexpr bool weights_in_range(const TxtFreqCells& table) {
  for (const auto& row : table.cell) {
    for (int16_t w : row) {
      if (w < 0 || w > 600) return false;
    }
  }
  return true;
}

}  // namespace

constexpr TxtFreqCells txt_freq_image = build();

// What the table is known by: the first character of each pass, and the
// count of cells that carry a weight.
static_assert(txt_freq_image.cell[9][89] == 600, "的 at Big5 AA BA");
static_assert(txt_freq_image.cell[52][132] == 600, "的 at GBK B5 C4");
static_assert(txt_freq_image.cell[20][35] == 599, "的 at GB2312 B5 C4");
static_assert(nonzero_cells(txt_freq_image) == 1776);
static_assert(weights_in_range(txt_freq_image));

namespace {

// The count of builds, the claim of the first call, and the zero table the
// scorers find before the table is in place: static storage that nothing
// writes, so it takes no room in the file and no page of it is touched
// unless something reads it. The written variables come first and this file
// last in the build, so that the zeros end the library's zero-filled data
// and no variable written at run time lies in their pages (its first write
// would cost a page fault).
struct State {
  std::atomic<uint32_t> builds{0};
  std::atomic<bool> claimed{false};
  TxtFreqCells unbuilt{};
};
constinit State g_state;

}  // namespace

constinit const int16_t (*txt_freq_table)[TXT_FREQ_COLS] = g_state.unbuilt.cell;

#if defined(VELLORA_TXT_FREQ_HOOK)
void (*txt_freq_table_hook)(TxtFreqHookPoint) = nullptr;
#define TXT_FREQ_AT(point) \
  if (txt_freq_table_hook != nullptr) txt_freq_table_hook(point)
#else
#define TXT_FREQ_AT(point)
#endif

// The first call claims the table and stores the image's address in place of
// the zero table's: the pointer's one write, released so that every call that
// then reads it with acquire may read it plainly afterwards. No once
// primitive and no system call on the way: the first pthread_once of a
// process costs a futex wake, a microsecond here. A call that races the
// first one waits the few instructions until its store.
void txt_type_init() {
  const int16_t (*unbuilt)[TXT_FREQ_COLS] = g_state.unbuilt.cell;
  if (__atomic_load_n(&txt_freq_table, __ATOMIC_ACQUIRE) != unbuilt) return;
  if (!g_state.claimed.exchange(true, std::memory_order_relaxed)) {
    TXT_FREQ_AT(TXT_FREQ_CLAIMED);
    const int16_t (*image)[TXT_FREQ_COLS] = txt_freq_image.cell;
    __atomic_store_n(&txt_freq_table, image, __ATOMIC_RELEASE);
    g_state.builds.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  TXT_FREQ_AT(TXT_FREQ_WAITING);
  while (__atomic_load_n(&txt_freq_table, __ATOMIC_ACQUIRE) == unbuilt) sched_yield();
}

uint32_t txt_freq_table_builds() { return g_state.builds.load(std::memory_order_relaxed); }
