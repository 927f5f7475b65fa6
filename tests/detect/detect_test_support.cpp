/*
 * Text is converted through iconv or cut into characters that fill the list under the latest
 * section header. Failures go to gtest, and the caller still gets a value. Table access goes
 * through the global pointer txt_freq_table, so swapping it also changes what nonzero_cells
 * counts.
 */
#include "tests/detect/detect_test_support.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace vellora_test {

Bytes encode(const char* charset, std::string_view utf8) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert to " << charset;
    return {};
  }
  std::string in(utf8);
  Bytes out(in.size() * 4 + 8);
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = reinterpret_cast<char*>(out.data());
  size_t out_left = out.size();
  const size_t irreversible = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  // An iconv error returns (size_t)-1, so the nonzero test catches errors as well as inexact
  // substitutions.
  if (irreversible != 0 || in_left != 0) {
    ADD_FAILURE() << "iconv: \"" << utf8 << "\" has no exact " << charset << " form";
    return {};
  }
  out.resize(out.size() - out_left);
  return out;
}

std::vector<std::string> characters(std::string_view utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    // The lead byte alone gives the length: E6 takes 3 bytes. Input must be valid UTF-8, as
    // continuation bytes are not checked.
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(utf8.substr(i, length));
    i += length;
  }
  return out;
}

int nonzero_cells() {
  int n = 0;
  for (int r = 0; r < TXT_FREQ_ROWS; ++r) {
    for (int c = 0; c < TXT_FREQ_COLS; ++c) n += txt_freq_table[r][c] != 0 ? 1 : 0;
  }
  return n;
}

FreqLists read_freq_lists(const char* path) {
  FreqLists lists;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<std::string>* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "[traditional]") {
      current = &lists.traditional;
    } else if (line == "[simplified]") {
      current = &lists.simplified;
    } else if (current != nullptr) {
      for (std::string& c : characters(line)) current->push_back(std::move(c));
    } else {
      ADD_FAILURE() << "characters outside a list: " << line;
    }
  }
  return lists;
}

ScopedFreqTable::ScopedFreqTable() : previous(txt_freq_table) {
  std::memcpy(cells.cell, previous, sizeof cells.cell);
  txt_freq_table = cells.cell;
}

// Nested scopes must end in reverse order, or the pointer would return to cells already destroyed.
ScopedFreqTable::~ScopedFreqTable() { txt_freq_table = previous; }

}  // namespace vellora_test
