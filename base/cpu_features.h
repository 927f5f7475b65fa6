// What the processor we run on offers, asked at run time: the library is
// built for each architecture's baseline and picks its faster paths by these
// answers. The processor (or the kernel) is asked once per process, on the
// first question, and every later answer of every path comes from that one
// reading (threads that race on the first question may each ask, and find
// alike). False on every other architecture.
#pragma once

#include <stdint.h>

namespace vellora {

// x86: SSE4.1 (with SSSE3's pshufb).
bool cpu_has_sse41();
// x86: AVX2, with the operating system saving the 256-bit registers.
bool cpu_has_avx2();
// x86: POPCNT, BMI1 and BMI2 (bit counts, lowest-bit and bit-field operations).
bool cpu_has_bmi2_popcnt();
// ARM: NEON (Advanced SIMD); always there on AArch64.
bool cpu_has_neon();
// x86: PCLMULQDQ, the carry-less multiply.
bool cpu_has_pclmul();
// x86: VPCLMULQDQ on 256-bit registers, with AVX2 and PCLMULQDQ.
bool cpu_has_vpclmul();
// AArch64: PMULL on 64-bit lanes (part of the AES extension).
bool cpu_has_pmull();

// How many times this process has asked the processor: 0 before the first
// question, 1 from then on (more only after racing first questions). For
// tests.
uint32_t cpu_feature_reads();

}  // namespace vellora
