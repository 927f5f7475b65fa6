// Fuzz target: loading a CRC data file of any contents with any length. The
// first input byte is a signed offset of the length from the payload the file
// holds (so lengths land on both sides of it, and below zero); the rest is
// the file. The buffer is exactly length bytes on the heap. The result and
// what the load leaves in the buffer must follow from the file alone.

#include <algorithm>
#include <cstring>
#include <string>

#include "storage/crc16.h"
#include "storage/crc_file.h"
#include "storage/scramble.h"
#include "tests/fuzz/fuzz_support.h"

using vellora_fuzz::heap_copy;
using vellora_fuzz::require;

namespace {

constexpr uint8_t kFill = 0xA5;  // the buffer's bytes before the load

bool filled(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == kFill; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vellora_fuzz::quiet_log();
    return std::string(vellora_fuzz::scratch_dir()) + "/data.crc";
  }();
  if (size == 0) return 0;
  const auto offset = static_cast<int8_t>(data[0]);
  const uint8_t* file = data + 1;
  const size_t file_size = size - 1;
  vellora_fuzz::write_file(path, file, file_size);

  const auto length = static_cast<int32_t>(static_cast<int64_t>(file_size) - 2 + offset);
  const size_t buffer_size = length > 0 ? static_cast<size_t>(length) : 0;
  const auto buffer = heap_copy(nullptr, buffer_size, kFill);
  const int32_t result = file_load_data_crc(path.c_str(), buffer.get(), length);

  if (length == 0) {
    require(result == CRC_FILE_ERR_ARGS, "length 0 answers -4");
    return 0;
  }
  if (file_size < 2) {
    require(result == CRC_FILE_ERR_CRC_IO, "a file under 2 bytes answers -2");
    require(filled(buffer.get(), buffer_size), "-2 leaves the buffer unchanged");
    return 0;
  }
  if (length < 0) {
    require(result == CRC_FILE_ERR_DATA_IO, "a negative length answers -3");
    return 0;
  }
  const uint8_t* payload = file + 2;
  const size_t stored = file_size - 2;
  if (stored < buffer_size) {
    require(result == CRC_FILE_ERR_DATA_IO, "a payload shorter than length answers -3");
    require(std::memcmp(buffer.get(), payload, stored) == 0, "-3 leaves what was read, as read");
    require(filled(buffer.get() + stored, buffer_size - stored), "-3 leaves the rest unchanged");
    return 0;
  }
  const int32_t checksum = crc16_get_value(payload, length);
  if (checksum != (file[0] | file[1] << 8)) {
    require(result == CRC_FILE_ERR_CHECKSUM, "a checksum that differs answers -5");
    require(std::memcmp(buffer.get(), payload, buffer_size) == 0, "-5 leaves the payload as read");
    return 0;
  }
  require(result == CRC_FILE_OK, "a matching checksum answers 0");
  const auto unscrambled = heap_copy(payload, buffer_size);
  data_decode(unscrambled.get(), length, 0);
  require(std::memcmp(buffer.get(), unscrambled.get(), buffer_size) == 0,
          "0 leaves the unscrambled payload");
  return 0;
}
