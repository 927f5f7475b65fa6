#include "storage/crc_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "base/log.h"
#include "storage/crc16.h"
#include "base/file_io.h"
#include "storage/scramble.h"

// Plain descriptors rather than stdio (base/file_io.h): exact byte counts
// (a load reads 2 then length bytes and nothing beyond), fsync, an exclusive
// create with a mode, and no heap allocation.

namespace {

using vellora::file_io::open_retrying;
using vellora::file_io::read_full;
using vellora::file_io::write_full;

bool sync_retrying(int fd) {
  int rc;
  do rc = fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// The file a save writes before it takes the target's place: its descriptor
// and its path, "<target's directory>/.crc-<pid>-<serial>.tmp", short enough
// for any file system's name limit whatever the target is called.
struct NewFile {
  int fd;
  char path[PATH_MAX];
};

// Per process; with the pid it makes new names unique across processes too.
constinit std::atomic<uint32_t> g_serial{0};

constexpr int kCreateAttempts = 100;  // names taken by others (EEXIST) before giving up

char* put_hex(char* out, uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) *out++ = "0123456789abcdef"[(value >> shift) & 0xFu];
  return out;
}

// Creates the new file in the target's directory, exclusively, mode 0666 so
// the umask applies as for any file the process creates. False with errno
// set when it cannot be created there (missing directory, no permission, a
// path too long).
bool create_beside(const char* target, NewFile& file) {
  const size_t target_length = strnlen(target, PATH_MAX);
  if (target_length == 0 || target_length == PATH_MAX) {
    errno = target_length == 0 ? ENOENT : ENAMETOOLONG;  // as opening the target would answer
    return false;
  }
  const char* slash = strrchr(target, '/');
  const size_t directory_length = slash != nullptr ? static_cast<size_t>(slash - target) + 1 : 0;
  constexpr char kPrefix[] = ".crc-";
  constexpr char kSuffix[] = ".tmp";
  constexpr size_t kNameLength = sizeof kPrefix - 1 + 8 + 1 + 8 + sizeof kSuffix - 1;
  if (directory_length + kNameLength >= sizeof file.path) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(file.path, target, directory_length);
  const auto pid = static_cast<uint32_t>(getpid());
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    char* out = file.path + directory_length;
    memcpy(out, kPrefix, sizeof kPrefix - 1);
    out = put_hex(out + sizeof kPrefix - 1, pid);
    *out++ = '-';
    out = put_hex(out, g_serial.fetch_add(1, std::memory_order_relaxed));
    memcpy(out, kSuffix, sizeof kSuffix);  // with its NUL
    file.fd = open_retrying(file.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd >= 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// The log line's id stands for the save's open file as a stream's address
// would: the address of the on-stack record, as a signed 32-bit decimal
// (its low 32 bits where addresses are wider).
int32_t stream_id(const NewFile& file) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&file)));
}

// Writes checksum and payload and syncs them to the device. The buffer is
// scrambled in place for the writes and unscrambled before this returns.
int32_t write_contents(const NewFile& file, uint8_t* buffer, int32_t length) {
  const auto count = static_cast<size_t>(length);
  data_encode(buffer, length, 0);
  const auto crc = static_cast<uint16_t>(crc16_get_value(buffer, length));
  const uint8_t stored_crc[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
  const size_t written = write_full(file.fd, stored_crc, sizeof stored_crc);
  VELLORA_LOG("id:%d res:%d 11111", stream_id(file), static_cast<int>(written));
  int32_t result = CRC_FILE_OK;
  if (written != sizeof stored_crc) {
    result = CRC_FILE_ERR_CRC_IO;
  } else if (write_full(file.fd, buffer, count) != count) {
    result = CRC_FILE_ERR_DATA_IO;
  }
  data_decode(buffer, length, 0);
  // Nothing is buffered in user space, so the writes were the flush; what the
  // device cannot take shows up here.
  if (result == CRC_FILE_OK && !sync_retrying(file.fd)) result = CRC_FILE_ERR_DATA_IO;
  return result;
}

int32_t read_contents(int fd, uint8_t* buffer, int32_t length) {
  uint8_t stored_crc[2];
  if (read_full(fd, stored_crc, sizeof stored_crc) != sizeof stored_crc) {
    return CRC_FILE_ERR_CRC_IO;
  }
  if (length < 0) return CRC_FILE_ERR_DATA_IO;
  const auto count = static_cast<size_t>(length);
  if (read_full(fd, buffer, count) != count) return CRC_FILE_ERR_DATA_IO;
  if (crc16_get_value(buffer, length) != (stored_crc[0] | stored_crc[1] << 8)) {
    return CRC_FILE_ERR_CHECKSUM;
  }
  data_decode(buffer, length, 0);
  return CRC_FILE_OK;
}

}  // namespace

int32_t file_save_data_crc(const char* path, uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length == 0) return CRC_FILE_ERR_ARGS;
  NewFile file;
  if (!create_beside(path, file)) return CRC_FILE_ERR_OPEN;
  // A negative length writes nothing: no checksum write, so no log line.
  int32_t result = length > 0 ? write_contents(file, buffer, length) : CRC_FILE_ERR_DATA_IO;
  // Not retried on EINTR: the descriptor is gone by then either way.
  if (close(file.fd) != 0 && result == CRC_FILE_OK) result = CRC_FILE_ERR_DATA_IO;
  if (result == CRC_FILE_OK && rename(file.path, path) != 0) result = CRC_FILE_ERR_OPEN;
  if (result != CRC_FILE_OK) unlink(file.path);
  return result;
}

int32_t file_load_data_crc(const char* path, uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length == 0) return CRC_FILE_ERR_ARGS;
  const int fd = open_retrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CRC_FILE_ERR_OPEN;
  const int32_t result = read_contents(fd, buffer, length);
  close(fd);  // read only: nothing can be lost at the close
  return result;
}
