// Saves or loads of a CRC data file, for tests that watch the system calls
// the library makes (strace): crc_file_probe save|load PATH LENGTH [TIMES].
// The payload of a save is LENGTH bytes of a fixed pattern; TIMES calls
// (1 unless given) run one after the other in this one process. The exit
// status is the first result other than 0, negated.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/crc_file.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 100;
  const int32_t length = std::atoi(argv[3]);
  const int times = argc == 5 ? std::atoi(argv[4]) : 1;
  std::vector<uint8_t> buffer(static_cast<size_t>(length > 0 ? length : 1));
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);
  const bool saving = std::strcmp(argv[1], "save") == 0;
  if (!saving && std::strcmp(argv[1], "load") != 0) return 100;
  for (int i = 0; i < times; ++i) {
    const int32_t result = saving ? file_save_data_crc(argv[2], buffer.data(), length)
                                  : file_load_data_crc(argv[2], buffer.data(), length);
    if (result != 0) return -result;
  }
  return 0;
}
