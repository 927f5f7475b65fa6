// Numbers from the command line: scrambler keys and lengths. Each parser
// names the option and says what is wrong before answering false.
#pragma once

#include <stdint.h>

#include "tools/cli/command.h"

namespace vellora::tool {

// A scrambler key: decimal from -2147483648 to 4294967295, or hex from 0x0
// to 0xffffffff, taken as its 32-bit pattern.
bool parse_key(const Command& command, const Option& option, const char* text, int32_t& key);

// A length from 1 to 2147483647 (INT32_MAX, the longest the library
// takes), decimal or 0x hex.
bool parse_length(const Command& command, const Option& option, const char* text,
                  int32_t& length);

}  // namespace vellora::tool
