#include "storage/crc_file.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "base/file_io.h"
#include "base/log.h"
#include "storage/crc16.h"
#include "storage/crc16_paths.h"
#include "base/file_replace.h"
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

// Bytes scrambled and written at a time: small enough for any thread's
// stack, large enough that the write each piece takes (some 15 us each on a
// virtual machine, measured) costs little beside the syncs.
constexpr size_t kPiece = 16384;
constexpr size_t kCrcSize = 2;

// Fills `piece` with the stored form of buffer[0, length), as
// data_encode(buffer, length, 0) would leave it, one part after the other,
// and calls visit(piece, bytes) for each. The first part starts after kLead
// bytes the caller has put at the piece's start (the checksum, so that every
// write covers whole pages of the file); each part carries the keystream on
// from where the one before it ended. Stops at the first visit that answers
// false, and answers false then.
template <size_t kLead, typename Visit>
bool for_each_stored_piece(const uint8_t* buffer, size_t length, uint8_t (&piece)[kPiece],
                           Visit visit) {
  constexpr scramble::Jump kFirstJump = scramble::jump(kPiece - kLead);
  constexpr scramble::Jump kNextJump = scramble::jump(kPiece);
  const scramble::Path& path = scramble::active_path();
  uint32_t state = scramble::first_state(0);
  size_t lead = kLead;
  for (size_t done = 0; done < length; lead = 0) {
    const size_t count = std::min(length - done, kPiece - lead);
    memcpy(piece + lead, buffer + done, count);
    path.encode(piece + lead, count, state);
    if (!visit(piece, lead + count)) return false;
    const scramble::Jump& step = lead != 0 ? kFirstJump : kNextJump;
    state = step.mul * state + step.add;
    done += count;
  }
  return true;
}

// The CRC-16 of the stored form.
uint16_t stored_checksum(const uint8_t* buffer, size_t length, uint8_t (&piece)[kPiece]) {
  const vellora::crc16::Path& path = vellora::crc16::active_path();
  uint16_t r = 0xFFFF;
  for_each_stored_piece<0>(buffer, length, piece, [&](const uint8_t* bytes, size_t count) {
    r = path.update(r, bytes, count);
    return true;
  });
  return static_cast<uint16_t>(~r);
}

// The log line's id stands for the save's open file as a stream's address
// would: the address of the new file's record, as a signed 32-bit decimal
// (its low 32 bits where addresses are wider).
int32_t stream_id(const file_replace::NewFile& file) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&file)));
}

// Writes checksum and payload to the new file: the checksum, low byte
// first, leads the first write.
int32_t write_contents(const file_replace::NewFile& file, const uint8_t* buffer, int32_t length) {
  const auto count = static_cast<size_t>(length);
  uint8_t piece[kPiece];
  const uint16_t crc = stored_checksum(buffer, count, piece);
  piece[0] = static_cast<uint8_t>(crc);
  piece[1] = static_cast<uint8_t>(crc >> 8);
  int32_t result = CRC_FILE_OK;
  bool first = true;
  for_each_stored_piece<kCrcSize>(buffer, count, piece, [&](const uint8_t* bytes, size_t n) {
    const size_t written = write_full(file.fd, bytes, n);
    if (first) {
      first = false;
      const size_t crc_written = written < kCrcSize ? written : kCrcSize;
      VELLORA_LOG("id:%d res:%d 11111", stream_id(file), static_cast<int>(crc_written));
      if (crc_written != kCrcSize) result = CRC_FILE_ERR_CRC_IO;
    }
    if (written != n && result == CRC_FILE_OK) result = CRC_FILE_ERR_DATA_IO;
    return result == CRC_FILE_OK;
  });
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
    case file_replace::Finish::not_kept:  // its mode could not be given, as a failed begin
    case file_replace::Finish::changed:  // never: the save gives no file seen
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
