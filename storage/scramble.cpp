// The exported scrambler and the choice of its implementation (dispatch.h).
#include "storage/scramble.h"

#include <atomic>

#include "base/cpu_features.h"
#include "base/dispatch.h"
#include "storage/scramble_kernels.h"
#include "storage/scramble_paths.h"

namespace vellora::scramble {
namespace {

constexpr Path kPaths[] = {
    {"portable", encode_portable, decode_portable, always_supported},
#if defined(__x86_64__) || defined(__i386__)
    {"sse41", encode_sse41, decode_sse41, cpu_has_sse41},
    {"avx2", encode_avx2, decode_avx2, cpu_has_avx2},
#endif
#if defined(__aarch64__) || defined(__arm__)
    {"neon", encode_neon, decode_neon, cpu_has_neon},
#endif
};

constinit std::atomic<const Path*> g_active{nullptr};

}  // namespace

std::span<const Path> compiled_paths() { return kPaths; }

const Path& active_path() { return choose_once(g_active, compiled_paths()); }

}  // namespace vellora::scramble

using vellora::scramble::active_path;
using vellora::scramble::first_state;

extern "C" int32_t data_encode(uint8_t* buffer, int32_t length, int32_t key) {
  if (length > 0) active_path().encode(buffer, static_cast<size_t>(length), first_state(key));
  return 0;
}

extern "C" int32_t data_decode(uint8_t* buffer, int32_t length, int32_t key) {
  if (length > 0) active_path().decode(buffer, static_cast<size_t>(length), first_state(key));
  return 0;
}
