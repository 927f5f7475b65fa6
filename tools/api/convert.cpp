// vellora_convert and vellora_convert_stream: the tool's conversion to
// UTF-8, from the caller's bytes or through the caller's functions.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "tools/api/loaded.h"
#include "tools/api/vellora_judge.h"
#include "tools/api/verdict.h"
#include "tools/cli/command.h"
#include "tools/convert/failure.h"
#include "tools/convert/sink.h"
#include "tools/convert/stream.h"
#include "tools/judge/charsets.h"

namespace vellora::api {
namespace {

using tool::Failure;

// The conversion speaks through its command only where asked to (verbose)
// or where it replaces sequences (lossy): neither is asked here, so this
// command is never heard.
const tool::Command kConvert{"convert", "", {"FILE", tool::Value::file, 0, -1}, "", "", {}, {},
                             nullptr};

// The caller's bytes, read as a file would be.
class MemorySource final : public tool::Source {
 public:
  MemorySource(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  size_t read(uint8_t* out, size_t count, bool, int& error) override {
    error = 0;
    const size_t n = std::min(count, size_ - at_);
    if (n > 0) memcpy(out, bytes_ + at_, n);
    at_ += n;
    return n;
  }
  bool more_follows(size_t count, size_t) override { return size_ > count; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// The caller's reading function, taken as a pipe is: one read is repeated
// until the count, the end or an error.
class CallbackSource final : public tool::Source {
 public:
  CallbackSource(vellora_read_fn read_fn, void* context) : read_(read_fn), context_(context) {}
  size_t read(uint8_t* out, size_t count, bool, int& error) override {
    error = 0;
    size_t got = 0;
    while (got < count && !ended_) {
      errno = 0;
      const ptrdiff_t n = read_(context_, out + got, count - got);
      if (n < 0) {
        error = errno != 0 ? errno : EIO;
        failed_ = error;
        break;
      }
      if (n == 0) ended_ = true;
      got += static_cast<size_t>(std::min<ptrdiff_t>(n, static_cast<ptrdiff_t>(count - got)));
    }
    return got;
  }
  bool more_follows(size_t count, size_t bound) override { return !ended_ && count == bound; }
  int failed() const { return failed_; }

 private:
  vellora_read_fn read_;
  void* context_;
  bool ended_ = false;
  int failed_ = 0;
};

// Into the caller's buffer as far as it holds; the length it needs is
// counted on.
class BufferSink final : public tool::Sink {
 public:
  BufferSink(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
  bool put(const uint8_t* bytes, size_t size, Failure&) override {
    if (out_ != nullptr && total_ < capacity_) {
      memcpy(out_ + total_, bytes, std::min(size, capacity_ - total_));
    }
    total_ += size;
    return true;
  }
  size_t total() const { return total_; }

 private:
  uint8_t* out_;
  size_t capacity_;
  size_t total_ = 0;
};

class CallbackSink final : public tool::Sink {
 public:
  CallbackSink(vellora_write_fn write_fn, void* context) : write_(write_fn), context_(context) {}
  bool put(const uint8_t* bytes, size_t size, Failure& failure) override {
    if (size == 0) return true;
    const int error = write_(context_, bytes, size);
    if (error == 0) return true;
    failed_ = error;
    failure = tool::failure_of("cannot write", strerror(error));
    return false;
  }
  int failed() const { return failed_; }

 private:
  vellora_write_fn write_;
  void* context_;
  int failed_ = 0;
};

int status_of(const tool::StreamEnd& end) {
  if (end.end != tool::Streamed::failed) return VELLORA_OK;
  if (end.failure.cause == tool::Cause::refusal) return VELLORA_REFUSED;
  if (end.failure.cause == tool::Cause::not_text) return VELLORA_NOT_TEXT;
  if (end.stop.fault != tool::Fault::none) return VELLORA_INVALID;
  return VELLORA_FAILED;
}

// Set while the thread converts: the conversion keeps its window and its
// text in the thread's own buffers, which a conversion begun from within a
// read or write function of the caller's would overwrite.
thread_local bool converting = false;

// The conversion of the source to the sink, told in the outcome.
int convert(tool::Source& source, tool::Sink& sink, const char* from, vellora_outcome& outcome) {
  outcome = vellora_outcome{};
  if (converting) {
    outcome.status = VELLORA_FAILED;
    snprintf(outcome.message, sizeof outcome.message,
             "not converted: called from within a conversion's own read or write function");
    return outcome.status;
  }
  converting = true;
  keep_decoders_loaded();
  const tool::StreamSettings settings{from != nullptr ? tool::iconv_name(from) : nullptr, "UTF-8",
                                      false, false, true};
  // No notes: the library's caller has no standard error of the tool's to
  // read them on, and its outcome says what there is to say.
  const tool::Say unheard{kConvert, nullptr, false};
  const tool::StreamEnd end = tool::convert_stream(unheard, settings, source, "", sink);
  converting = false;
  outcome.status = status_of(end);
  outcome.from = end.from;
  if (end.judged) outcome.verdict = c_verdict_of(end.deep);
  if (outcome.status == VELLORA_INVALID) {
    outcome.offset = end.stop.offset;
    outcome.length = std::max<size_t>(1, end.stop.byte_count);
  }
  outcome.read = end.read;
  if (end.end == tool::Streamed::failed) {
    snprintf(outcome.message, sizeof outcome.message, "%s", tool::record_of(end.failure).c_str());
  }
  return outcome.status;
}

}  // namespace
}  // namespace vellora::api

extern "C" {

__attribute__((visibility("default"))) int vellora_convert(const uint8_t* in, size_t size,
                                                           const char* from, uint8_t* out,
                                                           size_t capacity, size_t* length,
                                                           vellora_outcome* outcome) {
  if ((in == nullptr && size > 0) || (out == nullptr && capacity > 0) || length == nullptr) {
    return VELLORA_BAD_ARGS;
  }
  static const uint8_t kNothing = 0;
  vellora::api::MemorySource source(in != nullptr ? in : &kNothing, size);
  vellora::api::BufferSink sink(out, capacity);
  vellora_outcome own{};
  vellora_outcome& told = outcome != nullptr ? *outcome : own;
  int status = vellora::api::convert(source, sink, from, told);
  *length = sink.total();
  if (sink.total() < capacity) out[sink.total()] = 0;
  if (status == VELLORA_OK && sink.total() > capacity) {
    status = VELLORA_TOO_SMALL;
    told.status = status;
  }
  return status;
}

__attribute__((visibility("default"))) int vellora_convert_stream(
    vellora_read_fn read_fn, void* read_context, vellora_write_fn write_fn, void* write_context,
    const char* from, vellora_outcome* outcome) {
  if (read_fn == nullptr || write_fn == nullptr) return VELLORA_BAD_ARGS;
  vellora::api::CallbackSource source(read_fn, read_context);
  vellora::api::CallbackSink sink(write_fn, write_context);
  vellora_outcome own{};
  vellora_outcome& told = outcome != nullptr ? *outcome : own;
  const int status = vellora::api::convert(source, sink, from, told);
  told.error = source.failed() != 0 ? source.failed() : sink.failed();
  return status;
}

}  // extern "C"
