// The character frequency table read by the double-byte scorers: for each
// byte pair a weight from 0 (no weight) to 600 (the most frequent character).
// It is a finished image, computed while compiling from the codes of the
// traditional and simplified lists and kept in read-only data (shared by
// every process that maps the library); the first txt_type_init of a process
// puts it in place for the scorers.
#pragma once

#include <stdint.h>

inline constexpr int TXT_FREQ_ROWS = 126;
inline constexpr int TXT_FREQ_COLS = 191;

// Cell (r, c) is cell[r][c], element r * TXT_FREQ_COLS + c.
struct TxtFreqCells {
  int16_t cell[TXT_FREQ_ROWS][TXT_FREQ_COLS];
};

// The built table: three passes over the lists' codes, done by the compiler.
extern const TxtFreqCells txt_freq_image;

// The table as the scorers read it, txt_freq_table[r][c]: every cell 0 until
// the first txt_type_init of the process, txt_freq_image's from then on. Set
// by txt_type_init alone (a test may point it at a table of its own for a
// while), and read plainly after it returns.
extern const int16_t (*txt_freq_table)[TXT_FREQ_COLS];

// Puts the table in place on its first call in the process and returns at
// once on every later one: on return the table is complete, in any thread,
// without a lock or a wait.
void txt_type_init();

// How many times the table was put in place in this process: 0 before the
// first txt_type_init, 1 after. For tests.
uint32_t txt_freq_table_builds();

#if defined(VELLORA_TXT_FREQ_HOOK)
// Test builds of this file only, never the library's: txt_type_init calls
// the hook, when set, where the first call has claimed the table and not yet
// put it in place, and where a later call starts waiting for that.
enum TxtFreqHookPoint { TXT_FREQ_CLAIMED, TXT_FREQ_WAITING };
extern void (*txt_freq_table_hook)(TxtFreqHookPoint point);
#endif
