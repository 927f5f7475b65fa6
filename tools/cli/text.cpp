/*
 * Cuts a description into paragraphs and wraps words for the help. The paragraphs' lines are views
 * into the caller's text, which must outlive them, and fill counts bytes, not characters.
 */
#include "tools/cli/text.h"

namespace vellora::tool {

std::vector<Paragraph> paragraphs_of(std::string_view text) {
  std::vector<Paragraph> paragraphs;
  bool after_blank = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) {
      after_blank = true;
      continue;
    }
    const bool literal = line.starts_with("  ");
    // A change between indented and plain lines starts a new paragraph even without a blank line.
    if (after_blank || paragraphs.empty() || paragraphs.back().literal != literal) {
      paragraphs.push_back({literal, {}});
    }
    paragraphs.back().lines.push_back(line);
    after_blank = false;
  }
  return paragraphs;
}

void fill(FILE* out, std::string_view words, size_t indent, size_t column) {
  bool line_has_words = column > indent;
  while (!words.empty()) {
    const size_t start = words.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    words.remove_prefix(start);
    const size_t end = words.find_first_of(" \n");
    const std::string_view word = words.substr(0, end);
    words = end == std::string_view::npos ? std::string_view() : words.substr(end);
    // The 1 is the space before the word: from column 70 an 8-byte word ends at 79 and stays, a
    // 9-byte one wraps. A word longer than a whole line is written unbroken.
    if (line_has_words && column + 1 + word.size() > kWidth) {
      fprintf(out, "\n%*s", static_cast<int>(indent), "");
      column = indent;
      line_has_words = false;
    }
    if (line_has_words) {
      fputc(' ', out);
      ++column;
    }
    fwrite(word.data(), 1, word.size(), out);
    column += word.size();
    line_has_words = true;
  }
  fputc('\n', out);
}

}  // namespace vellora::tool
