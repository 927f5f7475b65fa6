// A text's own word for its charset: the encoding of an XML declaration,
// the charset of an HTML meta element (in the first 1024 bytes, where a
// browser looks), and a coding comment in the first two lines (Emacs's
// "-*- coding: x -*-", Python's "# coding: x", Vim's "fileencoding=x").
// Converted, a text would keep a word that no longer holds, so it is
// written anew with the charset it is converted to.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace vellora::tool {

// Where a charset's name stands in a text.
struct Declared {
  size_t at;
  size_t length;
};

// The declarations in text, the start of a text in an ASCII-compatible
// charset, up to count of them; how many there are.
size_t find_declarations(std::string_view text, Declared* found, size_t count);

// The text with each declared name that does not already name charset
// written as charset; how many were written.
size_t declare(std::string& text, std::string_view charset);

}  // namespace vellora::tool
