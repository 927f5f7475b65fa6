// Words for people and for programs: paths that cannot split a record, and
// JSON text.
#pragma once

#include <string>
#include <string_view>

namespace vellora::tool {

// The path as a line shows it: a backslash as \\, a tab, line feed or
// carriage return as \t, \n, \r, and every other control byte as \xHH, so
// that no name can split a line or reach the terminal as a control. Other
// bytes, UTF-8 or not, pass as they are; names without such bytes are shown
// unchanged.
std::string shown_path(std::string_view path);

// Appends the bytes as a JSON string, quotes included. Bytes that are not
// UTF-8 become U+FFFD; answers false when there were any.
bool json_string(std::string& out, std::string_view bytes);

// Appends "name":"path" and, when the path is not UTF-8, "name_bytes" with
// its exact bytes in base64 (RFC 4648).
void json_path(std::string& out, const char* name, std::string_view path);

}  // namespace vellora::tool
