// Every path family runs the path that what the processor offers calls for:
// the best of its compiled paths, or its portable one, always there. What
// the processor offers comes from the compiler's probe or the kernel, not
// from the library's answers.
#include <gtest/gtest.h>

#include "tests/base/cpu_features_support.h"

namespace {

TEST(Dispatch, EachFamilyRunsThePathTheProcessorCallsFor) {
  const vellora_test::Offered o = vellora_test::offered();
  struct Family {
    const char* name;
    const char* portable;  // the first compiled path
    const char* expected;
    const char* active;
    const char* first;
    bool first_supported;
  };
#if defined(__x86_64__) || defined(__i386__)
  const char* scrambler = o.avx2 ? "avx2" : o.sse41 ? "sse41" : "portable";
  const char* crc16 = o.vpclmul ? "vpclmul" : o.pclmul ? "pclmul" : "slice16";
  // The AVX2 scorers count and shift their bit masks with POPCNT and BMI.
#if defined(__SSE2__)
  const char* scorers = o.avx2 && o.bmi2_popcnt ? "avx2" : "sse2";
#else
  const char* scorers = o.avx2 && o.bmi2_popcnt ? "avx2" : "portable";
#endif
#elif defined(__aarch64__)
  const char* scrambler = "neon";
  const char* crc16 = o.pmull ? "pmull" : "slice16";
  const char* scorers = "neon";
#elif defined(__arm__)
  const char* scrambler = o.neon ? "neon" : "portable";
  const char* crc16 = "slice16";
  const char* scorers = o.neon ? "neon" : "portable";
#else
  const char* scrambler = "portable";
  const char* crc16 = "slice16";
  const char* scorers = "portable";
#endif
  namespace scramble = vellora::scramble;
  namespace crc = vellora::crc16;
  namespace detect = vellora::detect;
  const Family families[] = {
      {"scrambler", "portable", scrambler, scramble::active_path().name,
       scramble::compiled_paths().front().name, scramble::compiled_paths().front().supported()},
      {"CRC-16", "slice16", crc16, crc::active_path().name, crc::compiled_paths().front().name,
       crc::compiled_paths().front().supported()},
      {"scorers", "portable", scorers, detect::active_score_path().name,
       detect::compiled_score_paths().front().name,
       detect::compiled_score_paths().front().supported()},
  };
  for (const Family& f : families) {
    EXPECT_STREQ(f.active, f.expected) << f.name;
    EXPECT_STREQ(f.first, f.portable) << f.name;
    EXPECT_TRUE(f.first_supported) << f.name << ": the portable path runs everywhere";
  }
}

}  // namespace
