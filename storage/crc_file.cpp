#include "storage/crc_file.h"

#include <string.h>
#include <unistd.h>

#include "base/file_io.h"
#include "base/log.h"
#include "storage/crc16.h"
#include "storage/crc16_paths.h"
#include "storage/file_replace.h"
#include "storage/scramble_kernels.h"
#include "storage/scramble_paths.h"

// Plain descriptors rather than stdio (base/file_io.h): exact byte counts
// (a load reads 2 then length bytes and nothing beyond), fsync, and no heap
// allocation. A save never writes to the caller's buffer: it scrambles a
// piece at a time into its own scratch space on the stack.

namespace {

using vellora::file_io::open_for_reading;
using vellora::file_io::read_full;
using vellora::file_io::write_full;
namespace file_replace = vellora::file_replace;
namespace scramble = vellora::scramble;

// Bytes scrambled at a time: small enough for any thread's stack, large
// enough that a write per piece costs nothing beside the sync.
constexpr size_t kPiece = 8192;
constexpr scramble::Jump kPieceJump = scramble::jump(kPiece);

// Calls visit(bytes, count) on the stored form of buffer[0, length), one
// piece after the other, as data_encode(buffer, length, 0) would leave it:
// each piece carries the keystream on from where the one before it ended.
// Stops at the first visit that answers false, and answers false then.
template <typename Visit>
bool for_each_stored_piece(const uint8_t* buffer, size_t length, Visit visit) {
  const scramble::Path& path = scramble::active_path();
  uint8_t piece[kPiece];
  uint32_t state = scramble::first_state(0);
  for (size_t done = 0; done < length; done += kPiece) {
    const size_t count = length - done < kPiece ? length - done : kPiece;
    memcpy(piece, buffer + done, count);
    path.encode(piece, count, state);
    if (!visit(piece, count)) return false;
    state = kPieceJump.mul * state + kPieceJump.add;
  }
  return true;
}

// The CRC-16 of the stored form, low byte first.
void stored_checksum(const uint8_t* buffer, size_t length, uint8_t (&out)[2]) {
  const vellora::crc16::Path& path = vellora::crc16::active_path();
  uint16_t r = 0xFFFF;
  for_each_stored_piece(buffer, length, [&](const uint8_t* bytes, size_t count) {
    r = path.update(r, bytes, count);
    return true;
  });
  const auto crc = static_cast<uint16_t>(~r);
  out[0] = static_cast<uint8_t>(crc);
  out[1] = static_cast<uint8_t>(crc >> 8);
}

// The log line's id stands for the save's open file as a stream's address
// would: the address of the new file's record, as a signed 32-bit decimal
// (its low 32 bits where addresses are wider).
int32_t stream_id(const file_replace::NewFile& file) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&file)));
}

// Writes checksum and payload to the new file.
int32_t write_contents(const file_replace::NewFile& file, const uint8_t* buffer, int32_t length) {
  const auto count = static_cast<size_t>(length);
  uint8_t crc[2];
  stored_checksum(buffer, count, crc);
  const size_t written = write_full(file.fd, crc, sizeof crc);
  VELLORA_LOG("id:%d res:%d 11111", stream_id(file), static_cast<int>(written));
  if (written != sizeof crc) return CRC_FILE_ERR_CRC_IO;
  const bool whole = for_each_stored_piece(buffer, count, [&](const uint8_t* bytes, size_t n) {
    return write_full(file.fd, bytes, n) == n;
  });
  return whole ? CRC_FILE_OK : CRC_FILE_ERR_DATA_IO;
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

int32_t file_save_data_crc(const char* path, const uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length == 0) return CRC_FILE_ERR_ARGS;
  file_replace::NewFile file;
  if (!file_replace::begin(path, file)) return CRC_FILE_ERR_OPEN;
  // A negative length writes nothing: no checksum write, so no log line.
  const int32_t written = length > 0 ? write_contents(file, buffer, length) : CRC_FILE_ERR_DATA_IO;
  if (written != CRC_FILE_OK) {
    file_replace::abandon(file);
    return written;
  }
  switch (file_replace::finish(file)) {
    case file_replace::Finish::done:
      return CRC_FILE_OK;
    case file_replace::Finish::not_placed:
      return CRC_FILE_ERR_OPEN;
    case file_replace::Finish::not_synced:
    case file_replace::Finish::placed_not_synced:
      break;
  }
  return CRC_FILE_ERR_DATA_IO;
}

int32_t file_load_data_crc(const char* path, uint8_t* buffer, int32_t length) {
  if (buffer == nullptr || length == 0) return CRC_FILE_ERR_ARGS;
  const int fd = open_for_reading(path);  // never a FIFO or device: they could block
  if (fd < 0) return CRC_FILE_ERR_OPEN;
  const int32_t result = read_contents(fd, buffer, length);
  close(fd);  // read only: nothing can be lost at the close
  return result;
}
