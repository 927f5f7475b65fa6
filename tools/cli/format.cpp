/*
 * Makes printf-style text of any length into a std::string: one pass through a stack buffer, and a
 * second straight into the string when the text is too long for it.
 */
#include "tools/cli/format.h"

#include <stdio.h>

namespace vellora::tool {

void append_formatted(std::string& out, const char* format, va_list args) {
  // Most words fit here: one pass.
  char small[512];
  // vsnprintf uses up the list it is given, and a long text needs args again for the second pass.
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  const auto size = static_cast<size_t>(length);
  if (size < sizeof small) {
    out.append(small, size);
    return;
  }
  const size_t at = out.size();
  // One byte more for vsnprintf's NUL, cut off again below.
  out.resize(at + size + 1);
  vsnprintf(out.data() + at, size + 1, format, args);
  out.resize(at + size);
}

std::string formatted(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  append_formatted(text, format, args);
  va_end(args);
  return text;
}

}  // namespace vellora::tool
