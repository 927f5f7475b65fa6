// The exported CRC-16 and the choice of its implementation (dispatch.h).
#include "storage/crc16.h"

#include <atomic>

#include "base/cpu_features.h"
#include "storage/crc16_paths.h"
#include "base/dispatch.h"

namespace vellora::crc16 {
namespace {

constexpr Path kPaths[] = {
    {"slice16", update_slice16, always_supported},
#if defined(__x86_64__) || defined(__i386__)
    {"pclmul", update_pclmul, cpu_has_pclmul},
    {"vpclmul", update_vpclmul, cpu_has_vpclmul},
#endif
#if defined(__aarch64__)
    {"pmull", update_pmull, cpu_has_pmull},
#endif
};

constinit std::atomic<const Path*> g_active{nullptr};

}  // namespace

std::span<const Path> compiled_paths() { return kPaths; }

const Path& active_path() { return choose_once(g_active, compiled_paths()); }

}  // namespace vellora::crc16

extern "C" int32_t crc16_get_value(const uint8_t* buffer, int32_t length) {
  if (length <= 0) return 0;  // negative lengths are outside the contract: read nothing
  const auto count = static_cast<size_t>(length);
  const uint16_t r = vellora::crc16::active_path().update(0xFFFF, buffer, count);
  return static_cast<int32_t>(~r & 0xFFFFu);
}
