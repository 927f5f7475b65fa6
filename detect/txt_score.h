// The four scorers of encoding detection. Each rates one sample: the first
// count bytes at sample (count >= 1 from the driver), read only, never
// written, nothing kept between calls. Higher means more likely; the ranges
// differ and are compared unscaled.
#pragma once

#include <stdint.h>

// GBK fit, 0 to 129. Reads txt_freq_table: call txt_type_init first.
int32_t txt_gbk_score(const uint8_t* sample, uint32_t count);

// Big5 fit, 0 to 109. Reads txt_freq_table: call txt_type_init first.
int32_t txt_big5_score(const uint8_t* sample, uint32_t count);

// Share of well-formed two- and three-byte UTF-8 sequences among the bytes of
// 0x7E and above: 0, or 96 to 100. Logs "utf8:%d, %d, %d" (ratio, sequence
// bytes, other bytes) unless every byte is below 0x7E.
int32_t txt_utf8_score(const uint8_t* sample, uint32_t count);

// UTF-16 by its zero and control bytes, either byte order: 0 or 100. Always
// logs "unicode:%d" with the percentage it judged by.
int32_t txt_unicode_score(const uint8_t* sample, uint32_t count);
