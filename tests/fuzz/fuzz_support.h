// What the fuzz targets share: a check that stops the run on a broken
// invariant, exactly sized heap copies (so AddressSanitizer sees a read one
// byte past the end), a quiet log and a scratch directory for files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vellora_fuzz {

// Aborts with what failed: libFuzzer keeps the input as a crash, the replay
// test fails.
void require(bool holds, const char* what);

// A heap block of exactly size bytes holding bytes (or fill when bytes is null).
std::unique_ptr<uint8_t[]> heap_copy(const uint8_t* bytes, size_t size, uint8_t fill = 0);

// Drops every log line: the scorers and saves would flood the fuzzer's output.
// The lines are still formatted, so their arguments are exercised.
void quiet_log();

// A directory for the process's files: the one named in VELLORA_FUZZ_SCRATCH,
// whose maker removes it; else one made once per process, on tmpfs where
// there is one (files are written for every input), removed with its files
// when the process exits normally.
const char* scratch_dir();

// Replaces the file at path with size bytes.
void write_file(const std::string& path, const uint8_t* bytes, size_t size);

}  // namespace vellora_fuzz
