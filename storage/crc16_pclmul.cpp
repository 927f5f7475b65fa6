// CRC-16 by carry-less multiply folding with PCLMULQDQ on 16-byte registers
// (crc16_fold.h). The build targets the baseline: from crc16_fold.h on, this
// file is compiled for PCLMUL (base/target.h) and only called once the
// processor has been checked (cpu_features.h).
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "base/target.h"
#include "storage/crc16_kernels.h"

VELLORA_TARGET_BEGIN("pclmul,sse2")

#include "storage/crc16_fold.h"
#include "storage/crc16_pclmul.h"

namespace vellora::crc16 {

uint16_t update_pclmul(uint16_t crc, const uint8_t* bytes, size_t length) {
  return fold_crc<Pclmul>(crc, bytes, length);
}

}  // namespace vellora::crc16

VELLORA_TARGET_END

#endif
