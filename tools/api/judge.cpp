// vellora_judge and vellora_judge_version: the deeper look on the caller's bytes.
#include "tools/api/loaded.h"
#include "tools/api/vellora_judge.h"
#include "tools/api/verdict.h"
#include "tools/judge/deep.h"

extern "C" {

__attribute__((visibility("default"))) int vellora_judge(const uint8_t* bytes, size_t size,
                                                         int more_follows,
                                                         vellora_verdict* verdict) {
  // A null pointer with size 0 is let through as an empty text.
  if (verdict == nullptr || (bytes == nullptr && size > 0)) return VELLORA_BAD_ARGS;
  vellora::api::keep_decoders_loaded();
  // When size is above kDeepSize, the bytes cut off here count as following, even if the caller
  // passed more_follows as 0. Otherwise a long text with a pure ASCII head could pass for surely
  // ASCII.
  const size_t head = size < vellora::tool::kDeepSize ? size : vellora::tool::kDeepSize;
  const auto deep = vellora::tool::deep_judge(bytes, head, more_follows != 0 || size > head);
  *verdict = vellora::api::c_verdict_of(deep);
  return VELLORA_OK;
}

__attribute__((visibility("default"))) const char* vellora_judge_version(void) {
  return VELLORA_VERSION;
}

}  // extern "C"
