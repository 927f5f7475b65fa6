// Helpers for the detection tests: text encoded with the C library's iconv,
// and the frequency lists read from their file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

namespace vellora_test {

// utf8 converted to charset ("GBK", "BIG5", "GB2312", "UTF-16LE") by iconv.
// Fails the test and returns nothing if the conversion is not exact.
Bytes encode(const char* charset, std::string_view utf8);

// The UTF-8 characters of text, one string each.
std::vector<std::string> characters(std::string_view utf8);

// The lists of the frequency lists file by name, each as its characters.
struct FreqLists {
  std::vector<std::string> traditional;
  std::vector<std::string> simplified;
};
FreqLists read_freq_lists(const char* path);

}  // namespace vellora_test
