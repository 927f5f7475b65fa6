/*
 * Reads option values as numbers that fit 32 bits. Each parser has number_of read the text as a
 * long long, then checks its own range and narrows the value. The result is written only on
 * success; a failure goes through refuse, which sets why and answers false.
 */
#include "tools/cli/numbers.h"

#include <stdarg.h>

#include <charconv>
#include <string_view>

#include "tools/cli/format.h"

namespace vellora::tool {
namespace {

bool refuse(std::string& why, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool refuse(std::string& why, const char* format, ...) {
  va_list args;
  va_start(args, format);
  why.clear();
  append_formatted(why, format, args);
  va_end(args);
  return false;
}

// The option's value as a number: decimal with an optional minus, or 0x/0X
// hex; nothing else, not even spaces. huge: too far from 0 even for 64 bits.
// False, with why, when it is not a number.
bool number_of(const char* option, const char* value_text, long long& value, bool& huge,
               std::string& why) {
  std::string_view text = value_text;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value, hex ? 16 : 10);
  // Out of range still counts as a number if all of the text was read. value then keeps the 0 its
  // caller gave it, so callers must look at huge and not at value alone.
  huge = failure == std::errc::result_out_of_range;
  // from_chars takes a minus in base 16 too, so "0x-5" has to be refused here. A bare "0x" is too
  // short to count as hex: it is read as decimal 0, and refused because the reading stops at the
  // x.
  if (text.empty() || (hex && text[0] == '-') || stop != end || (failure != std::errc() && !huge)) {
    return refuse(why, "%s: '%s' is not a number (decimal, or hex after 0x)", option, value_text);
  }
  return true;
}

}  // namespace

bool parse_key(const Option& option, const char* text, int32_t& key, std::string& why) {
  long long value = 0;
  bool huge = false;
  if (!number_of(option.long_name, text, value, huge, why)) return false;
  if (huge || value < INT32_MIN || value > UINT32_MAX) {
    return refuse(why,
                  "%s: '%s' does not fit in 32 bits (from -2147483648 to 4294967295, or 0xffffffff)",
                  option.long_name, text);
  }
  // The step through uint32_t keeps the bit pattern: 4294967295, 0xffffffff and -1 all give the
  // key -1.
  key = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

bool parse_length(const Option& option, const char* text, int32_t& length, std::string& why) {
  long long value = 0;
  bool huge = false;
  if (!number_of(option.long_name, text, value, huge, why)) return false;
  // The minus is looked for in the text, so that -99999999999999999999, which is huge as well, is
  // called too short and not too long.
  if (text[0] == '-' || (!huge && value < 1)) {
    return refuse(why, "%s: '%s' is not a length of at least 1 byte", option.long_name, text);
  }
  if (huge || value > INT32_MAX) {
    return refuse(why, "%s: '%s' is more than %d, the longest length the library takes",
                  option.long_name, text, INT32_MAX);
  }
  length = static_cast<int32_t>(value);
  return true;
}

bool parse_count(const Option& option, const char* text, int least, int most, int& count,
                 std::string& why) {
  long long value = 0;
  bool huge = false;
  if (!number_of(option.long_name, text, value, huge, why)) return false;
  if (huge || value < least || value > most) {
    return refuse(why, "%s: '%s' is not a count from %d to %d", option.long_name, text, least,
                  most);
  }
  count = static_cast<int>(value);
  return true;
}

}  // namespace vellora::tool
