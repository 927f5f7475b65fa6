// printf's words as a std::string, for messages made before they are said.
#pragma once

#include <stdarg.h>

#include <string>

namespace vellora::tool {

// The formatted words.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted words, added at the end of out.
void append_formatted(std::string& out, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

}  // namespace vellora::tool
