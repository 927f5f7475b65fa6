// The scorers' counting as first written, one byte at a time with nothing
// skipped: the reference that every counting path must match, counter for
// counter. Only the counting: the scores made of the counters are worked out
// by hand in the tests, not copied here.
#pragma once

#include <cstdint>

#include "detect/txt_score_paths.h"

namespace vellora_test {

vellora::detect::DbcsCounts reference_gbk_counts(const uint8_t* sample, uint32_t count);
vellora::detect::DbcsCounts reference_big5_counts(const uint8_t* sample, uint32_t count);
vellora::detect::Utf8Counts reference_utf8_counts(const uint8_t* sample, uint32_t count);
// The control bytes before the first zero byte, if any.
vellora::detect::UnicodeCounts reference_unicode_counts(const uint8_t* sample, uint32_t count);

}  // namespace vellora_test
