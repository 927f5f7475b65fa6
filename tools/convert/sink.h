// Where a conversion's text goes: the run's one output (standard output or
// --output FILE), or the file's own place (--in-place). The stream writes
// to it and knows nothing else of it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/convert/failure.h"

namespace vellora::tool {

class Sink {
 public:
  // Takes the text as it comes; false with why it could not.
  virtual bool put(const uint8_t* bytes, size_t size, Failure& failure) = 0;

  // The input's bytes from offset `at`, as they were read, given before the
  // text converted from them is put: a sink that compares the text with the
  // input compares with these, and never reads the input again.
  virtual void source(const uint8_t* bytes, size_t size, unsigned long long at) {
    (void)bytes;
    (void)size;
    (void)at;
  }

 protected:
  ~Sink() = default;
};

}  // namespace vellora::tool
