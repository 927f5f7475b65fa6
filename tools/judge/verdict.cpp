#include "tools/judge/verdict.h"

#include "tools/judge/facts.h"

namespace vellora::tool {
namespace {

// The verdict itself says much of the sample: any verdict but UTF-16 by
// scores means the sample has no zero byte and few control bytes (else the
// UTF-16 score would have been 100), so only a UTF-16 verdict needs the
// sample's bytes counted and read as UTF-16.
Weak weak_of(const uint8_t* sample, uint32_t count, const TxtVerdict& verdict, bool more) {
  Weak weak{};
  if (count == 0) {
    weak.empty = true;
    return weak;
  }
  if (verdict.by_mark) return weak;
  if (verdict.type != TXT_ENCODE_UNICODE) {
    weak.ascii_only = more && first_high(sample, count) == count;
    return weak;
  }
  const Utf16 utf16 = utf16_reading(sample, count);
  weak.binary = looks_binary(facts_of(sample, count), utf16);
  weak.byte_order = utf16.order != Order::little;
  weak.big_endian = utf16.order == Order::big;
  return weak;
}

// The charset a deeper look reads when that is clearly another than the
// library's verdict names (UNKNOWN when it reads none of its own), else
// null. ASCII is UTF-8 too.
const Charset* other_than(const Deep& deep, const Charset& named) {
  if (deep.charset == &kUnknown) return &kUnknown;
  if (is_weak(deep) || deep.charset == &named) return nullptr;
  if (deep.charset == &kAscii && &named == &kUtf8) return nullptr;
  return deep.charset;
}

// The deeper look on the library's own sample, where the verdict is not
// weak already: what other_than says of it.
const Charset* other_reading(const uint8_t* sample, uint32_t count, const TxtVerdict& verdict,
                             bool more) {
  const Charset& named = charset_of(verdict.type);
  // The common case, a GBK or Big5 text that reads as one, costs a decoding
  // of its own charset alone.
  if (!verdict.by_mark && reads_surely_as_chinese(named, sample, count, more)) return nullptr;
  return other_than(deep_judge(sample, count, more), named);
}

}  // namespace

Verdict verdict_of(const uint8_t* bytes, size_t got, bool more, bool deep) {
  Verdict verdict{};
  verdict.verdict = {TXT_ENCODE_GBK, false, {}};  // what the library answers for no bytes
  verdict.count = static_cast<uint32_t>(got < TXT_SAMPLE_SIZE ? got : TXT_SAMPLE_SIZE);
  if (verdict.count > 0) verdict.verdict = txt_judge_sample(bytes, verdict.count);
  verdict.weak = weak_of(bytes, verdict.count, verdict.verdict, got > verdict.count || more);
  if (!deep && verdict.count > 0 && !verdict.weak.any()) {
    verdict.weak.other = other_reading(bytes, verdict.count, verdict.verdict, more);
  }
  if (deep) {
    verdict.deep = true;
    verdict.answer = deep_judge(bytes, got, more);
    if (verdict.count > 0 && !verdict.weak.any()) {
      verdict.weak.other = other_than(verdict.answer, charset_of(verdict.verdict.type));
    }
  }
  return verdict;
}

}  // namespace vellora::tool
