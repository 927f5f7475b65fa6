// One save or load of a CRC data file, for tests that watch the system calls
// the library makes (strace): crc_file_probe save|load PATH LENGTH. The
// payload of a save is LENGTH bytes of a fixed pattern; the exit status is
// the library's result code, negated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/crc_file.h"

int main(int argc, char** argv) {
  if (argc != 4) return 100;
  const int32_t length = std::atoi(argv[3]);
  std::vector<uint8_t> buffer(static_cast<size_t>(length > 0 ? length : 1));
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);
  if (std::strcmp(argv[1], "save") == 0) return -file_save_data_crc(argv[2], buffer.data(), length);
  if (std::strcmp(argv[1], "load") == 0) return -file_load_data_crc(argv[2], buffer.data(), length);
  return 100;
}
