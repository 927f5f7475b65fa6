// Picking one of a function's implementations once per process, on first
// use (loading the library runs no code), by asking the processor what it
// supports. A path is any struct with a `bool (*supported)()` member.
#pragma once

#include <atomic>
#include <span>

namespace vellora {

// The `supported` of a portable path.
inline bool always_supported() { return true; }

// The last supported path of `paths` (the first is always supported, the
// others come in rising order of preference), remembered in `chosen`.
// Threads that race on the first call each choose, and choose alike.
template <typename Path>
const Path& choose_once(std::atomic<const Path*>& chosen, std::span<const Path> paths) {
  const Path* p = chosen.load(std::memory_order_acquire);
  if (p == nullptr) {
    p = &paths.front();
    for (const Path& candidate : paths) {
      if (candidate.supported()) p = &candidate;
    }
    chosen.store(p, std::memory_order_release);
  }
  return *p;
}

}  // namespace vellora
