/*
 * Turns raw path bytes into text that fits on one line, for a reader or as JSON. shown_path goes
 * byte by byte and does not look at UTF-8. json_string steps by whole sequences, as measured by
 * utf8_length, and its answer tells json_path whether the string lost anything; if it did,
 * append_base64 adds the exact bytes in a second field.
 */
#include "tools/cli/escape.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>

namespace vellora::tool {
namespace {

// The length of the well-formed UTF-8 sequence at s (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 for none.
size_t utf8_length(std::string_view s) {
  const auto byte = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
  // Read at once, so s must not be empty.
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 with a second byte below A0 would be an overlong form, and ED with one above 9F a
    // surrogate: ED A0 80 would be U+D800.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size is tested first, so a sequence cut off at the end answers 0 and byte(1) is not read
  // past it.
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void append_base64(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]) << 16 |
                                             static_cast<uint8_t>(bytes[i + 1]) << 8 |
                                             static_cast<uint8_t>(bytes[i + 2]));
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(n >> shift) & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes are left, filled up with zero bits: the single byte FF gives FF0000, digits
    // 63 and 48, so "/w==".
    uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]) << 16);
    if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace

std::string shown_path(std::string_view path) {
  const auto shown_as_is = [](char c) {
    const auto byte = static_cast<uint8_t>(c);
    return byte >= 0x20 && byte != 0x7F && c != '\\';
  };
  if (std::all_of(path.begin(), path.end(), shown_as_is)) return std::string(path);
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<uint8_t>(c);
    // Doubled, so that a name holding a backslash and an n does not look like one holding a line
    // feed.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool json_string(std::string& out, std::string_view bytes) {
  bool exact = true;
  out += '"';
  while (!bytes.empty()) {
    const auto byte = static_cast<uint8_t>(bytes[0]);
    const size_t length = utf8_length(bytes);
    if (length == 0) {
      // U+FFFD in UTF-8, one for each byte that starts no valid sequence: E4 BD 41 gives two and
      // then A. A U+FFFD already in the input is well formed and leaves exact true.
      out += "\xEF\xBF\xBD";
      exact = false;
      bytes.remove_prefix(1);
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += bytes[0];
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[7];
      snprintf(hex, sizeof hex, "\\u%04x", byte);
      out += hex;
    } else {
      out.append(bytes.data(), length);
    }
    bytes.remove_prefix(length);
  }
  out += '"';
  return exact;
}

// The name goes in unescaped, so it must need no escaping. Braces, and commas between this and
// other fields, are the caller's.
void json_path(std::string& out, const char* name, std::string_view path) {
  out += '"';
  out += name;
  out += "\":";
  if (json_string(out, path)) return;
  out += ",\"";
  out += name;
  out += "_bytes\":\"";
  append_base64(out, path);
  out += '"';
}

}  // namespace vellora::tool
