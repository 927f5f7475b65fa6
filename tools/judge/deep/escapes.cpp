#include "tools/judge/deep/escapes.h"

#include <string.h>

#include "tools/judge/deep/candidate.h"
#include "tools/judge/hz.h"

namespace vellora::tool::deeper {
namespace {

struct Escaped {
  const Charset* charset;
  Models models;
  size_t at;  // where its first designation starts
};

// The charset whose designation sequence comes first in the bytes: ESC $ B
// (or @, or ESC $ ( D) is ISO-2022-JP, ESC $ ) C ISO-2022-KR, ESC $ ) A,
// ESC $ ) G and ESC $ * H ISO-2022-CN; null for none.
Escaped escaped_charset(const uint8_t* bytes, size_t size) {
  for (const uint8_t* at = bytes; (at = static_cast<const uint8_t*>(
                                       memchr(at, 0x1B, size - static_cast<size_t>(at - bytes)))) !=
                                  nullptr;
       ++at) {
    const auto offset = static_cast<size_t>(at - bytes);
    if (offset + 3 >= size) break;
    if (at[1] != '$') continue;
    if (at[2] == 'B' || at[2] == '@' || (at[2] == '(' && at[3] == 'D')) {
      return {&kIso2022Jp, bit(Model::japanese), offset};
    }
    if (at[2] == ')' && at[3] == 'C') return {&kIso2022Kr, bit(Model::korean), offset};
    if ((at[2] == ')' && (at[3] == 'A' || at[3] == 'G')) || (at[2] == '*' && at[3] == 'H')) {
      return {&kIso2022Cn, bit(Model::simplified) | bit(Model::traditional), offset};
    }
  }
  return {nullptr, 0, size};
}

}  // namespace

bool by_escapes(Deep& deep, const uint8_t* bytes, size_t size, bool more_follows) {
  Candidate c{};
  // The decoding starts at the first escape: ASCII before it reads the same.
  if (const Escaped escaped = escaped_charset(bytes, size); escaped.charset != nullptr) {
    const size_t rest = size - escaped.at;
    const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
    c = candidate(*escaped.charset, escaped.models, bytes + escaped.at, span,
                  span < rest || more_follows, 0, 0);
  } else if (const void* run = memmem(bytes, size, "~{", 2); run != nullptr) {
    // HZ: its runs unwrapped into the GB2312 bytes they stand for.
    const auto at = static_cast<size_t>(static_cast<const uint8_t*>(run) - bytes);
    const size_t rest = size - at;
    const size_t span = rest < kDecodeSpan ? rest : kDecodeSpan;
    uint8_t gb2312[kDecodeSpan];
    HzState state{false};
    const Unwrapped unwrapped = hz_unwrap(state, bytes + at, span, gb2312, nullptr);
    if (unwrapped.end == HzEnd::invalid) return false;
    constexpr Charset kGb2312 = {0, "GB2312", "GB2312", "GB2312"};
    c = candidate(kGb2312, bit(Model::simplified), gb2312, unwrapped.put, true);
    c.charset = &kHz;
  } else {
    return false;
  }
  if (!c.reading.clean || beyond_ascii(c.reading) == 0) return false;
  answer_with(deep, c, nullptr);
  deep.close = !c.text;
  return true;
}

}  // namespace vellora::tool::deeper
