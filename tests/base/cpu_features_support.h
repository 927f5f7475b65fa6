// The processor's features as the tests ask and compare them: everything in
// the library that asks, and every answer at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "base/cpu_features.h"
#include "detect/txt_detect.h"
#include "detect/txt_score_paths.h"
#include "storage/crc16_paths.h"
#include "storage/scramble_paths.h"

namespace vellora_test {

// Every answer, one bit each.
inline uint32_t answers() {
  const bool all[] = {vellora::cpu_has_sse41(), vellora::cpu_has_avx2(),
                      vellora::cpu_has_bmi2_popcnt(), vellora::cpu_has_neon(),
                      vellora::cpu_has_pclmul(), vellora::cpu_has_vpclmul(),
                      vellora::cpu_has_pmull()};
  uint32_t bits = 0;
  for (size_t i = 0; i < std::size(all); ++i) bits |= (all[i] ? 1u : 0u) << i;
  return bits;
}

// Every path family's choice and a detection call of the file at path.
inline void ask_through_every_family(const std::string& path) {
  vellora::scramble::active_path();
  vellora::crc16::active_path();
  vellora::detect::active_score_path();
  txt_detect_encode_type(path.c_str());
}

}  // namespace vellora_test
