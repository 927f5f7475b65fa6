#include "tools/convert/declaration.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <vector>

#include "tools/judge/transcode.h"

namespace vellora::tool {
namespace {

// Where the browser looks for a meta element, and Python and Emacs for a
// coding comment (a vim modeline aside).
constexpr size_t kHtmlHead = 1024;
constexpr int kCommentLines = 2;

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// The position of word in text from `from` on, in any case, or npos. Every
// text converted is looked through for declarations: its first letter is
// found by memchr, in each case, and only the one passed is looked for anew.
size_t find_word(std::string_view text, std::string_view word, size_t from = 0) {
  if (text.size() < word.size()) return std::string_view::npos;
  const size_t last = text.size() - word.size() + 1;  // past the last place it may start
  const char c = word[0];
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 32) : lower;
  const auto next = [&](char letter, size_t at) {
    if (at >= last) return last;
    const void* found = memchr(text.data() + at, letter, last - at);
    return found == nullptr ? last : static_cast<size_t>(static_cast<const char*>(found) - text.data());
  };
  size_t at_lower = next(lower, from);
  size_t at_upper = upper == lower ? last : next(upper, from);
  for (;;) {
    const size_t at = std::min(at_lower, at_upper);
    if (at == last) return std::string_view::npos;
    if (strncasecmp(text.data() + at + 1, word.data() + 1, word.size() - 1) == 0) return at;
    if (at == at_lower) {
      at_lower = next(lower, at + 1);
    } else {
      at_upper = next(upper, at + 1);
    }
  }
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

// The declarations found, each once (a line may be both among the first
// and among the last of a short text, and a modeline both a coding comment
// and vim's).
struct Declarations {
  Declared* each;
  size_t count;
  size_t most;
  // One name found twice is one declaration: a meta element within
  // another's brackets finds the same charset right after it, a coding
  // comment on an XML declaration's line finds its name again ("encoding="
  // holds "coding="), and a short text's first lines are its last. Every
  // place is kept, not just those there is room for, so that the count does
  // not depend on the room.
  std::vector<size_t> seen;
  void add(const Declared& d) {
    if (std::find(seen.begin(), seen.end(), d.at) != seen.end()) return;
    seen.push_back(d.at);
    if (count < most) each[count] = d;
    ++count;
  }
};

// <?xml version="1.0" encoding="GBK"?>, first in the text.
void xml_declaration(std::string_view text, Declarations& found) {
  if (text.substr(0, 5) != "<?xml") return;
  const size_t end = std::min(text.find("?>"), text.size());
  const size_t at = find_word(text.substr(0, end), "encoding");
  Declared name{};
  if (at != std::string_view::npos && value_of(text, at + 8, end, name)) found.add(name);
}

// <meta charset=gbk>, <meta http-equiv=... content="text/html; charset=gbk">.
void meta_charsets(std::string_view text, Declarations& found) {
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
void coding_comments(std::string_view text, Declarations& found) {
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

// @charset "GBK"; as a style sheet's first bytes, where CSS reads it.
void css_charset(std::string_view text, Declarations& found) {
  constexpr std::string_view kRule = "@charset \"";
  if (text.substr(0, kRule.size()) != kRule) return;
  size_t stop = kRule.size();
  while (stop < text.size() && is_name_byte(text[stop])) ++stop;
  if (stop > kRule.size() && stop < text.size() && text[stop] == '"') {
    found.add({kRule.size(), stop - kRule.size()});
  }
}

// Where a line of a text starts, and where it ends: at its '\n' or at the
// text's end.
struct Line {
  size_t start;
  size_t end;
};

// The first or the last count lines of text (a last line that ends in
// '\n' is the one before it).
size_t lines_of(std::string_view text, bool last, size_t count, Line* lines) {
  size_t n = 0;
  if (!last) {
    for (size_t start = 0; n < count && start < text.size(); ++n) {
      const size_t end = std::min(text.find('\n', start), text.size());
      lines[n] = {start, end};
      start = end + 1;
    }
    return n;
  }
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  while (n < count) {
    const size_t newline = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    lines[n++] = {start, end};
    if (start == 0) break;
    end = start - 1;
  }
  return n;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A vim modeline: "vim:", "vi:" or "ex:" at a line's start or after a
// blank, then options, among them fenc=x or fileencoding=x.
void vim_modeline(std::string_view text, const Line& line, Declarations& found) {
  const std::string_view words = text.substr(line.start, line.end - line.start);
  for (const std::string_view mark : {"vim:", "vi:", "ex:"}) {
    for (size_t at = words.find(mark); at != std::string_view::npos;
         at = words.find(mark, at + 1)) {
      if (at > 0 && !is_blank(words[at - 1])) continue;
      for (const std::string_view option : {"fenc=", "fileencoding="}) {
        for (size_t o = words.find(option, at); o != std::string_view::npos;
             o = words.find(option, o + 1)) {
          const char before = words[o - 1];
          if (!is_blank(before) && before != ':') continue;
          Declared name{};
          if (name_after(words, o + option.size(), words.size(), name)) {
            found.add({line.start + name.at, name.length});
          }
        }
      }
      return;
    }
  }
}

// Vim reads modelines in the first and the last five lines.
constexpr size_t kModelines = 5;

void vim_modelines(std::string_view text, bool last, Declarations& found) {
  Line lines[kModelines];
  const size_t n = lines_of(text, last, kModelines, lines);
  for (size_t i = 0; i < n; ++i) vim_modeline(text, lines[i], found);
}

// An Emacs "Local Variables:" block in the text's last part: a line with
// "coding: x" among those that follow it, up to the one that says "End:".
void local_variables(std::string_view text, Declarations& found) {
  const size_t from = text.size() > kClosingPart ? text.size() - kClosingPart : 0;
  size_t start = std::string_view::npos;
  for (size_t at = find_word(text, "Local Variables:", from); at != std::string_view::npos;
       at = find_word(text, "Local Variables:", at + 1)) {
    start = at;  // the last block is the one Emacs reads
  }
  if (start == std::string_view::npos) return;
  for (size_t line = std::min(text.find('\n', start), text.size()) + 1; line < text.size();) {
    const size_t end = std::min(text.find('\n', line), text.size());
    const std::string_view words = text.substr(line, end - line);
    if (find_word(words, "End:") != std::string_view::npos) return;
    const size_t at = find_word(words, "coding:");
    Declared name{};
    if (at != std::string_view::npos && (at == 0 || !is_name_byte(words[at - 1])) &&
        name_after(words, at + 7, words.size(), name)) {
      found.add({line + name.at, name.length});
    }
    line = end + 1;
  }
}

}  // namespace

size_t find_declarations(std::string_view text, Declared* each, size_t most, Part part) {
  Declarations found{each, 0, most, {}};
  if (part != Part::end) {
    xml_declaration(text, found);
    css_charset(text, found);
    meta_charsets(text, found);
    coding_comments(text, found);
    vim_modelines(text, false, found);
  }
  if (part != Part::head) {
    local_variables(text, found);
    vim_modelines(text, true, found);
  }
  return found.count;
}

bool reads_alike(std::string_view declared, const char* charset, const uint8_t* bytes,
                 size_t size) {
  const std::string declared_name(declared);
  std::string texts[2];
  const char* names[2] = {declared_name.c_str(), charset};
  for (int i = 0; i < 2; ++i) {
    Conversion conversion{};
    Unknown unknown{};
    if (!open_conversion(conversion, names[i], "UTF-8", false, unknown)) return false;
    size_t consumed = 0;
    Stop stop{};
    const bool whole = convert(conversion, bytes, size, false, texts[i], consumed, stop);
    close_conversion(conversion);
    if (!whole) return false;
  }
  return texts[0] == texts[1];
}

size_t declare(std::string& text, std::string_view charset, Part part) {
  constexpr size_t kMost = 8;
  Declared found[kMost];
  size_t left = std::min(find_declarations(text, found, kMost, part), kMost);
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
