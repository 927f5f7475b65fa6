// Helpers for the detection tests: text encoded with the C library's iconv,
// the frequency lists read from their file, and a frequency table of a
// test's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "detect/txt_freq_table.h"
#include "tests/support/bytes.h"

namespace vellora_test {

// utf8 converted to charset ("GBK", "BIG5", "GB2312", "UTF-16LE") by iconv.
// Fails the test and returns nothing if the conversion is not exact.
Bytes encode(const char* charset, std::string_view utf8);

// The UTF-8 characters of text, one string each.
std::vector<std::string> characters(std::string_view utf8);

// The cells of txt_freq_table that are not zero: 0 before the first build,
// 1776 after it.
int nonzero_cells();

// The lists of the frequency lists file by name, each as its characters.
struct FreqLists {
  std::vector<std::string> traditional;
  std::vector<std::string> simplified;
};
FreqLists read_freq_lists(const char* path);

// While it lives, the scorers (and the reference scorers) read cells, a copy
// of the table they read until then that the test may change at will; then
// they read that table again.
struct ScopedFreqTable {
  ScopedFreqTable();
  ~ScopedFreqTable();
  ScopedFreqTable(const ScopedFreqTable&) = delete;
  ScopedFreqTable& operator=(const ScopedFreqTable&) = delete;

  TxtFreqCells cells;
  const int16_t (*previous)[TXT_FREQ_COLS];
};

}  // namespace vellora_test
