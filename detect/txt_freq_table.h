// The character frequency table read by the double-byte scorers: for each
// byte pair a weight from 0 (no weight) to 600 (the most frequent character).
// Built once per process from the traditional and simplified lists, then only
// read; every cell is 0 until then.
#pragma once

#include <stdint.h>

inline constexpr int TXT_FREQ_ROWS = 126;
inline constexpr int TXT_FREQ_COLS = 191;

// Row-major, so cell (r, c) is element r * TXT_FREQ_COLS + c. Written by
// txt_type_init alone; read only after it has returned.
extern int16_t txt_freq_table[TXT_FREQ_ROWS][TXT_FREQ_COLS];

// Builds txt_freq_table on its first call in the process and returns at once
// on every later one. Safe from any thread without a lock: a call made while
// another thread builds returns only once the table is complete.
void txt_type_init();

// How many times txt_freq_table was built in this process: 0 or 1. For tests.
uint32_t txt_freq_table_builds();
