// Fuzz target: round trips on any bytes under any key. The first four input
// bytes (little-endian) are the key, the rest the data. Scrambling then
// unscrambling, and the reverse, give the data back; a save followed by a
// load gives it back, the saved buffer unchanged and the file N + 2 bytes.
// Every buffer is an exactly sized heap copy.

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "storage/crc_file.h"
#include "storage/scramble.h"
#include "tests/fuzz/fuzz_support.h"

using vellora_fuzz::heap_copy;
using vellora_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vellora_fuzz::quiet_log();
    return std::string(vellora_fuzz::scratch_dir()) + "/data.crc";
  }();
  uint32_t raw_key = 0;
  for (size_t i = 0; i < 4 && i < size; ++i) raw_key |= static_cast<uint32_t>(data[i]) << (8 * i);
  const auto key = static_cast<int32_t>(raw_key);
  const uint8_t* bytes = size > 4 ? data + 4 : data + size;
  const size_t n = size > 4 ? size - 4 : 0;
  const auto length = static_cast<int32_t>(n);

  const auto buffer = heap_copy(bytes, n);
  require(data_encode(buffer.get(), length, key) == 0, "data_encode answers 0");
  require(data_decode(buffer.get(), length, key) == 0, "data_decode answers 0");
  require(n == 0 || std::memcmp(buffer.get(), bytes, n) == 0, "decode undoes encode");
  data_decode(buffer.get(), length, key);
  data_encode(buffer.get(), length, key);
  require(n == 0 || std::memcmp(buffer.get(), bytes, n) == 0, "encode undoes decode");

  const int32_t saved = file_save_data_crc(path.c_str(), buffer.get(), length);
  if (n == 0) {
    require(saved == CRC_FILE_ERR_ARGS, "saving no bytes answers -4");
    return 0;
  }
  require(saved == CRC_FILE_OK, "the save answers 0");
  require(std::memcmp(buffer.get(), bytes, n) == 0, "the save leaves the buffer as it was");
  struct stat st {};
  require(stat(path.c_str(), &st) == 0 && st.st_size == static_cast<off_t>(n + 2),
          "the file is N + 2 bytes");
  const auto loaded = heap_copy(nullptr, n);
  require(file_load_data_crc(path.c_str(), loaded.get(), length) == CRC_FILE_OK,
          "the load answers 0");
  require(std::memcmp(loaded.get(), bytes, n) == 0, "the load gives the bytes back");
  return 0;
}
