// The choice of the scorers' implementation (dispatch.h).
#include "detect/txt_score_paths.h"

#include <atomic>

#include "base/cpu_features.h"
#include "base/dispatch.h"

namespace vellora::detect {
namespace {

#if defined(__x86_64__) || defined(__i386__)
// The AVX2 path counts and shifts its bit masks with POPCNT, BMI1 and BMI2.
bool avx2_supported() { return cpu_has_avx2() && cpu_has_bmi2_popcnt(); }
#endif

constexpr ScorePath kPaths[] = {
    {"portable", gbk_counts_portable, big5_counts_portable, utf8_counts_portable,
     unicode_counts_portable, always_supported},
#if defined(__SSE2__)
    {"sse2", gbk_counts_sse2, big5_counts_sse2, utf8_counts_sse2, unicode_counts_sse2,
     always_supported},
#endif
#if defined(__x86_64__) || defined(__i386__)
    {"avx2", gbk_counts_avx2, big5_counts_avx2, utf8_counts_avx2, unicode_counts_avx2,
     avx2_supported},
#endif
#if defined(__aarch64__) || defined(__arm__)
    {"neon", gbk_counts_neon, big5_counts_neon, utf8_counts_neon, unicode_counts_neon,
     cpu_has_neon},
#endif
};

constinit std::atomic<const ScorePath*> g_active{nullptr};

}  // namespace

std::span<const ScorePath> compiled_score_paths() { return kPaths; }

const ScorePath& active_score_path() { return choose_once(g_active, compiled_score_paths()); }

}  // namespace vellora::detect
