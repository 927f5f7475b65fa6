// vellora save, load and check at work: a payload saved as a CRC data file
// by the library's file_save_data_crc, or a CRC data file loaded and
// verified by its file_load_data_crc, with the tool's words for what went
// wrong. The library takes paths only: standard input, a FIFO and a device
// go through a scratch file of the tool's own.
#pragma once

#include <stdint.h>

#include "tools/cli/command.h"
#include "tools/run/whole.h"

namespace vellora::tool {

// What load and check are asked: --length, or the file's size less its
// checksum.
struct LoadSettings {
  bool length_given;
  int32_t length;
};

// Standard input saved as a CRC data file at path ("-": to standard
// output). kExitOk, or the exit status after saying what went wrong.
int save_data_file(const Command& command, const char* path);

// The CRC data file at path ("-": standard input; a FIFO or a character
// device named is read as a stream) loaded and verified into payload.
// kExitOk, or the exit status after saying what went wrong.
int load_data_file(const Command& command, const char* path, const LoadSettings& settings,
                   Bytes& payload);

}  // namespace vellora::tool
