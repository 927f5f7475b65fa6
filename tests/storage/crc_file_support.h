// Helpers for the CRC data file tests: the stored form a save must produce,
// and the numbers of its log line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "storage/crc16.h"
#include "storage/crc_file.h"
#include "storage/scramble.h"
#include "tests/support/bytes.h"

namespace vellora_test {

// What a save of payload writes: its stored bytes behind their CRC-16, low byte first.
inline Bytes stored_form(Bytes payload) {
  data_encode(payload.data(), static_cast<int32_t>(payload.size()), 0);
  const int32_t crc = crc16_get_value(payload.data(), static_cast<int32_t>(payload.size()));
  Bytes file(payload.size() + 2);
  file[0] = static_cast<uint8_t>(crc);
  file[1] = static_cast<uint8_t>(crc >> 8);
  std::copy(payload.begin(), payload.end(), file.begin() + 2);
  return file;
}

// A save or load of the whole buffer (or of length bytes into it).
inline int32_t save(const std::string& path, Bytes& buffer) {
  return file_save_data_crc(path.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
}
inline int32_t load(const std::string& path, Bytes& buffer, int32_t length) {
  return file_load_data_crc(path.c_str(), buffer.data(), length);
}
inline int32_t load(const std::string& path, Bytes& buffer) {
  return load(path, buffer, static_cast<int32_t>(buffer.size()));
}

// The numbers of a save's log line, when it is exactly "id:%d res:%d 11111"
// with the id a signed 32-bit decimal.
struct SaveLine {
  int32_t id;
  int res;
};

inline std::optional<SaveLine> parse_save_line(const std::string& text) {
  long long id = 0;
  int res = 0;
  if (sscanf(text.c_str(), "id:%lld res:%d", &id, &res) != 2) return std::nullopt;
  if (id < INT32_MIN || id > INT32_MAX) return std::nullopt;
  if (text != "id:" + std::to_string(id) + " res:" + std::to_string(res) + " 11111") {
    return std::nullopt;
  }
  return SaveLine{static_cast<int32_t>(id), res};
}

}  // namespace vellora_test
