// CRC data file: one scrambled buffer behind its CRC-16, no header.
//
//   offset 0, 2 bytes: CRC-16/X-25 of the N stored bytes, low byte first
//   offset 2, N bytes: the caller's bytes after data_encode(buffer, N, 0)
//
// The reader passes N; bytes after offset N + 2 are never read.
#pragma once

#include <stdint.h>

inline constexpr int32_t CRC_FILE_OK = 0;
inline constexpr int32_t CRC_FILE_ERR_OPEN = -1;      // cannot open / create / replace the file
inline constexpr int32_t CRC_FILE_ERR_CRC_IO = -2;    // fewer than 2 checksum bytes moved
inline constexpr int32_t CRC_FILE_ERR_DATA_IO = -3;   // payload not moved in full, or length < 0
inline constexpr int32_t CRC_FILE_ERR_ARGS = -4;      // null buffer or length 0; nothing opened
inline constexpr int32_t CRC_FILE_ERR_CHECKSUM = -5;  // load only: stored checksum differs

// Saves buffer[0, length) at path, replacing what was there whole
// (base/file_replace.h): a failed or killed save leaves path as it was, a
// concurrent load sees the old file or the new one, and once the save
// answers 0 the new file survives a power cut. A symlink at path is
// followed; an existing file keeps its mode and, where the process may, its
// owner. Never writes to buffer. Returns 0; -1 when path cannot be written
// as opening it for writing would tell (no such directory, no permission),
// when it exists and is not a regular file (a directory, device, FIFO or
// socket, left as it is), or when the new file cannot take its place; -2;
// -3 (also when syncing fails, and for a negative length, which touches no
// element); or -4. errno says why after -1, -2 and -3.
// Every save that writes the checksum logs "id:%d res:%d 11111" once, right
// after that write: an id for the save's open file and the checksum bytes
// written. Saves that end before (-4, -1 before writing, a negative length)
// log nothing; one refused by the rename has logged.
int32_t file_save_data_crc(const char* path, const uint8_t* buffer, int32_t length);

// Loads length bytes saved at path into buffer and verifies them, reading at
// most length + 2 bytes. Returns 0 with the buffer unscrambled; -1 when path
// cannot be opened, or is a FIFO, socket or device (never read: it could
// block); -2 when fewer than 2 bytes are there (also when path is
// a directory, which opens but does not read); -3 when fewer than length
// payload bytes are there, the bytes that were there left scrambled at the
// buffer's start, or for a negative length (after the checksum read, no
// element touched); -5 with the whole payload left scrambled in the buffer;
// -4 for a null buffer or length 0. On -1, -2 and -4 the buffer is unchanged.
int32_t file_load_data_crc(const char* path, uint8_t* buffer, int32_t length);
