// The encodings that detect and convert name, with their names for iconv
// and Java: --list, and the names the bash completion offers for an ENC
// where iconv cannot list its own.
#pragma once

#include <string>

#include "tools/cli/command.h"
#include "tools/cli/parse.h"

namespace vellora::tool {

inline constexpr Option kList = {
    0, "--list", nullptr, Value::none,
    "list the encodings that detect and convert name (the library's name, its type code, and "
    "the charset name iconv and Java take), and do nothing else"};

// --list: the list, a line an encoding, under a heading; kExitOk, or
// kExitUsage when FILEs were given too.
int list_encodings(const Command& command, const Parsed& parsed);

// Every name of them, the library's and the charsets, a space between each.
std::string encoding_words();

// Keeps a conversion from each of them (and from also, when not null) to
// `to` open for the rest of the process, so that iconv's modules for them
// are loaded once, before jobs start side by side, and are not unloaded
// and loaded again between files (glibc drops a module no descriptor
// uses; loading one costs more than converting a book, and is one at a
// time for the whole process).
void keep_conversions_loaded(const char* to, const char* also);

}  // namespace vellora::tool
