#include "tools/convert/declaration.h"

#include <strings.h>

#include <algorithm>

#include "tools/judge/transcode.h"

namespace vellora::tool {
namespace {

// Where the browser looks for a meta element, and Python and Emacs for a
// coding comment.
constexpr size_t kHtmlHead = 1024;
constexpr int kCommentLines = 2;

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// The position of word in text from `from` on, in any case, or npos.
size_t find_word(std::string_view text, std::string_view word, size_t from = 0) {
  const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const char first = folded(word[0]);
  for (size_t at = from; at + word.size() <= text.size(); ++at) {
    if (folded(text[at]) == first &&
        strncasecmp(text.data() + at + 1, word.data() + 1, word.size() - 1) == 0) {
      return at;
    }
  }
  return std::string_view::npos;
}

// The name that starts after `=` or `:` at text[at], past spaces and one
// quote; false where there is none.
bool name_after(std::string_view text, size_t at, size_t end, Declared& found) {
  while (at < end && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at < end && (text[at] == '"' || text[at] == '\'')) ++at;
  size_t stop = at;
  while (stop < end && is_name_byte(text[stop])) ++stop;
  if (stop == at) return false;
  found = {at, stop - at};
  return true;
}

// The name given to the word that ends at text[at]: "= name", "=\"name\"".
bool value_of(std::string_view text, size_t at, size_t end, Declared& found) {
  while (at < end && text[at] == ' ') ++at;
  return at < end && text[at] == '=' && name_after(text, at + 1, end, found);
}

struct Found {
  Declared* each;
  size_t count;
  size_t most;
  // One name found twice is one declaration: a meta element within
  // another's brackets finds the same charset right after it, and a coding
  // comment on an XML declaration's line finds its name again ("encoding="
  // holds "coding="), the XML declaration's being the first found.
  size_t first_at = std::string_view::npos;
  size_t last_at = std::string_view::npos;
  void add(const Declared& d) {
    if (d.at == first_at || d.at == last_at) return;
    if (count == 0) first_at = d.at;
    last_at = d.at;
    if (count < most) each[count] = d;
    ++count;
  }
};

// <?xml version="1.0" encoding="GBK"?>, first in the text.
void xml_declaration(std::string_view text, Found& found) {
  if (text.substr(0, 5) != "<?xml") return;
  const size_t end = std::min(text.find("?>"), text.size());
  const size_t at = find_word(text.substr(0, end), "encoding");
  Declared name{};
  if (at != std::string_view::npos && value_of(text, at + 8, end, name)) found.add(name);
}

// <meta charset=gbk>, <meta http-equiv=... content="text/html; charset=gbk">.
void meta_charsets(std::string_view text, Found& found) {
  const std::string_view head = text.substr(0, kHtmlHead);
  for (size_t meta = find_word(head, "<meta"); meta != std::string_view::npos;
       meta = find_word(head, "<meta", meta + 5)) {
    const size_t end = std::min(head.find('>', meta), head.size());
    const size_t at = find_word(head.substr(0, end), "charset", meta);
    Declared name{};
    if (at != std::string_view::npos && value_of(head, at + 7, end, name)) found.add(name);
  }
}

// A coding comment on one of the first lines: "coding: x" or "coding=x"
// (fileencoding=x too) in a line that is a comment or says -*- ... -*-.
void coding_comments(std::string_view text, Found& found) {
  size_t start = 0;
  for (int line = 0; line < kCommentLines && start < text.size(); ++line) {
    // A comment that says the coding is short; a long line is text.
    const size_t line_end = std::min(text.find('\n', start), text.size());
    const size_t end = std::min(line_end, start + kHtmlHead);
    const std::string_view words = text.substr(start, end - start);
    const bool comment = words.find_first_not_of(" \t\f") != std::string_view::npos &&
                         words[words.find_first_not_of(" \t\f")] == '#';
    const bool modeline = words.find("-*-") != std::string_view::npos ||
                          words.find("vim:") != std::string_view::npos;
    const size_t at = find_word(words, "coding");
    Declared name{};
    if ((comment || modeline) && at != std::string_view::npos && at + 6 < words.size() &&
        (words[at + 6] == ':' || words[at + 6] == '=') &&
        name_after(words, at + 7, words.size(), name)) {
      found.add({start + name.at, name.length});
    }
    start = line_end + 1;
  }
}

}  // namespace

size_t find_declarations(std::string_view text, Declared* each, size_t most) {
  Found found{each, 0, most};
  xml_declaration(text, found);
  meta_charsets(text, found);
  coding_comments(text, found);
  return found.count;
}

size_t declare(std::string& text, std::string_view charset) {
  constexpr size_t kMost = 8;
  Declared found[kMost];
  size_t left = std::min(find_declarations(text, found, kMost), kMost);
  size_t written = 0;
  // The last first, so that the places of the earlier ones hold.
  while (left > 0) {
    size_t last = 0;
    for (size_t i = 1; i < left; ++i) last = found[i].at > found[last].at ? i : last;
    const Declared name = found[last];
    found[last] = found[--left];
    if (same_charset_name(std::string_view(text).substr(name.at, name.length), charset)) continue;
    text.replace(name.at, name.length, charset);
    ++written;
  }
  return written;
}

}  // namespace vellora::tool
