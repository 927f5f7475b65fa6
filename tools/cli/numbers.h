// Numbers from the command line: scrambler keys, lengths and counts. Each
// parser answers false with why: what is wrong, naming the option.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/cli/command.h"

namespace vellora::tool {

// A scrambler key: decimal from -2147483648 to 4294967295, or hex from 0x0
// to 0xffffffff, taken as its 32-bit pattern.
bool parse_key(const Option& option, const char* text, int32_t& key, std::string& why);

// A length from 1 to 2147483647 (INT32_MAX, the longest the library
// takes), decimal or 0x hex.
bool parse_length(const Option& option, const char* text, int32_t& length, std::string& why);

// A count from least to most, decimal or 0x hex: how many jobs at a time.
bool parse_count(const Option& option, const char* text, int least, int most, int& count,
                 std::string& why);

}  // namespace vellora::tool
