/*
 * Takes one whole escape, character or pair per step, so a stop leaves consumed at the start of
 * the sequence that failed, with state and output as they were before it.
 */
#include "tools/judge/hz.h"

namespace vellora::tool {

Unwrapped hz_unwrap(HzState& state, const uint8_t* in, size_t size, uint8_t* out,
                    uint32_t* from) {
  size_t i = 0;
  size_t put = 0;
  const auto emit = [&](uint8_t byte, size_t at) {
    if (from != nullptr) from[put] = static_cast<uint32_t>(at);
    out[put++] = byte;
  };
  const auto stop = [&](HzEnd end) { return Unwrapped{end, i, put}; };
  while (i < size) {
    const uint8_t byte = in[i];
    if (byte >= 0x80) return stop(HzEnd::invalid);
    if (byte == '~') {
      if (i + 1 == size) return stop(HzEnd::incomplete);
      const uint8_t next = in[i + 1];
      if (!state.in_run && next == '~') {
        emit('~', i);
      } else if (!state.in_run && next == '{') {
        state.in_run = true;
      } else if (state.in_run && next == '}') {
        state.in_run = false;
      } else if (state.in_run || next != '\n') {
        return stop(HzEnd::invalid);
      }
      i += 2;  // "~\n": the lines are one
      continue;
    }
    if (!state.in_run) {
      emit(byte, i);
      ++i;
      continue;
    }
    // A '~' here was already taken as an escape, so only a pair's second byte can be 0x7E.
    if (byte < 0x21 || byte > 0x7E) return stop(HzEnd::invalid);
    if (i + 1 == size) return stop(HzEnd::incomplete);
    const uint8_t cell = in[i + 1];
    if (cell < 0x21 || cell > 0x7E) return stop(HzEnd::invalid);
    // "VP" (0x56 0x50) gives 0xD6 0xD0, both with V's offset.
    emit(static_cast<uint8_t>(byte | 0x80), i);
    emit(static_cast<uint8_t>(cell | 0x80), i);
    i += 2;
  }
  // Input may end inside a run: in_run stays set for the next call.
  return stop(HzEnd::done);
}

}  // namespace vellora::tool
