// The scorers as first written, one byte at a time with nothing skipped: the
// reference that every counting path must match, counter for counter, score
// for score and line for line.
#pragma once

#include <cstdint>

#include "detect/txt_detect.h"
#include "detect/txt_score_paths.h"

namespace vellora_test {

vellora::detect::DbcsCounts reference_gbk_counts(const uint8_t* sample, uint32_t count);
vellora::detect::DbcsCounts reference_big5_counts(const uint8_t* sample, uint32_t count);
vellora::detect::Utf8Counts reference_utf8_counts(const uint8_t* sample, uint32_t count);
// The control bytes before the first zero byte, if any.
vellora::detect::UnicodeCounts reference_unicode_counts(const uint8_t* sample, uint32_t count);

// The four scores in the driver's order, each scorer's and the driver's lines
// written as the driver writes them, and the decision.
TxtVerdict reference_judge(const uint8_t* sample, uint32_t count);

}  // namespace vellora_test
