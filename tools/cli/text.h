// Descriptions as the command table holds them: paragraphs split by blank
// lines, in which a line that starts with two spaces is kept as it is and
// the others are words to fill.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include <string_view>
#include <vector>

namespace vellora::tool {

// A run of a description: words to fill, or lines to keep as they are.
struct Paragraph {
  bool literal;
  std::vector<std::string_view> lines;
};

std::vector<Paragraph> paragraphs_of(std::string_view text);

// Help lines end before this column.
inline constexpr size_t kWidth = 79;

// Fills words into lines of at most kWidth columns, every line but the first
// indented to indent; the first continues from column (already written).
void fill(FILE* out, std::string_view words, size_t indent, size_t column);

}  // namespace vellora::tool
