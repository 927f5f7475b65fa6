#include "tools/api/verdict.h"

#include "tools/judge/charsets.h"

namespace vellora::api {
namespace {

using tool::Deep;

struct Doubt {
  unsigned bit;
  const char* words;
};

// Each doubt alone, in words; a verdict with several gives the first.
constexpr Doubt kDoubts[] = {
    {VELLORA_DOUBT_EMPTY, "no bytes at all"},
    {VELLORA_DOUBT_BINARY, "the bytes look binary, not text"},
    {VELLORA_DOUBT_UNKNOWN, "text in none of the charsets the judge knows"},
    {VELLORA_DOUBT_ASCII_ONLY, "only ASCII in the bytes read, and more follows"},
    {VELLORA_DOUBT_BYTE_ORDER, "UTF-16 whose two byte orders read alike"},
    {VELLORA_DOUBT_CLOSE, "a close call, or a reading on a few characters only"},
    {VELLORA_DOUBT_UNCLEAN, "no charset decodes the bytes without an invalid sequence"},
};

unsigned doubts_of(const Deep& deep) {
  unsigned doubts = 0;
  if (deep.charset == &tool::kEmpty) doubts |= VELLORA_DOUBT_EMPTY;
  if (deep.charset == &tool::kBinary) doubts |= VELLORA_DOUBT_BINARY;
  if (deep.charset == &tool::kUnknown) doubts |= VELLORA_DOUBT_UNKNOWN;
  if (deep.ascii_only) doubts |= VELLORA_DOUBT_ASCII_ONLY;
  if (deep.byte_order) doubts |= VELLORA_DOUBT_BYTE_ORDER;
  if (deep.close) doubts |= VELLORA_DOUBT_CLOSE;
  if (deep.unclean) doubts |= VELLORA_DOUBT_UNCLEAN;
  return doubts;
}

}  // namespace

vellora_verdict c_verdict_of(const Deep& deep) {
  vellora_verdict verdict{};
  verdict.charset = deep.charset->charset;
  verdict.runner_up = deep.runner_up != nullptr ? deep.runner_up->charset : nullptr;
  // As detect --deep --json gives it: only where the decodings decided.
  verdict.margin = deep.how == tool::How::text ? deep.margin : 0;
  verdict.doubts = doubts_of(deep);
  // The doubts are what makes an answer weak in detect --deep.
  verdict.sure = tool::is_weak(deep) ? 0 : 1;
  for (const Doubt& doubt : kDoubts) {
    if ((verdict.doubts & doubt.bit) != 0) {
      verdict.reason = doubt.words;
      break;
    }
  }
  verdict.read = deep.read;
  return verdict;
}

}  // namespace vellora::api
