// Keyed byte scrambler. It hides data from casual reading; it is not
// encryption. Each byte's bits are permuted, complemented and XORed with a
// keystream byte from a linear congruential generator that restarts from the
// key on every call, so the output at index i depends only on the input byte
// at i, the key and i.
#pragma once

#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
// The key used when a caller passes 0. Set by the build
// (VELLORA_DATA_DEFAULT_KEY); it fixes the stored form of CRC data files.
inline constexpr int32_t DATA_DEFAULT_KEY =
    static_cast<int32_t>(static_cast<uint32_t>(VELLORA_DATA_DEFAULT_KEY));

extern "C" {
#endif

// Scrambles buffer[0, length) in place under key (0 selects DATA_DEFAULT_KEY).
// Always returns 0. A length of 0 or less touches nothing.
VELLORA_EXPORT int32_t data_encode(uint8_t* buffer, int32_t length, int32_t key);

// Undoes data_encode with the same key over the same bytes. Always returns 0.
VELLORA_EXPORT int32_t data_decode(uint8_t* buffer, int32_t length, int32_t key);

#ifdef __cplusplus
}
#endif
