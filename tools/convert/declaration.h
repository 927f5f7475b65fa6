// A text's own word for its charset. In its head: the encoding of an XML
// declaration, a CSS @charset rule (the text's first bytes), the charset
// of an HTML meta element (in the first 1024 bytes, where a browser
// looks), a coding comment in the first two lines (Emacs's "-*- coding: x
// -*-", Python's "# coding: x") and a vim modeline's fenc= or
// fileencoding= in the first five lines. At its end (the last 4096 bytes):
// the coding of an Emacs "Local Variables:" block, and a vim modeline in
// the last five lines. Converted, a text would keep a word that no longer
// holds, so it is written anew with the charset it is converted to.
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

// How far from its end a text's closing declarations are looked for.
inline constexpr size_t kClosingPart = 4096;

// Which declarations: those of a text's head, those of its end, or both
// (a text whole).
enum class Part { head, end, whole };

// The declarations in text, the start of a text in an ASCII-compatible
// charset (Part::head), its end (Part::end) or all of it, up to count of
// them, each once, in no order; how many there are.
size_t find_declarations(std::string_view text, Declared* found, size_t count,
                         Part part = Part::head);

// The text with each declared name that does not already name charset
// written as charset; how many were written.
size_t declare(std::string& text, std::string_view charset, Part part = Part::head);

// Whether the declared charset reads bytes as the same text as charset
// does: a declaration of a charset whose text this one holds (GB2312 of
// GBK, ASCII of any) agrees with it. False where iconv does not know it.
bool reads_alike(std::string_view declared, const char* charset, const uint8_t* bytes,
                 size_t size);

}  // namespace vellora::tool
