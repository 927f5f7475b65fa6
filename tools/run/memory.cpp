/*
 * Counts the bytes jobs hold whole against one shared bound, blocking a job until its size fits.
 */
#include "tools/run/memory.h"

#include <condition_variable>
#include <mutex>

namespace vellora::tool {
namespace {

// What inputs held whole may hold at once.
constexpr size_t kWholeMemory = 256u << 20;

std::mutex g_mutex;
std::condition_variable g_freed;
size_t g_held = 0;

}  // namespace

void hold_memory(size_t size) {
  std::unique_lock<std::mutex> lock(g_mutex);
  // With 200 MiB held, 100 MiB more waits; 300 MiB waits until nothing is held.
  g_freed.wait(lock, [&] { return g_held == 0 || g_held + size <= kWholeMemory; });
  g_held += size;
}

void release_memory(size_t size) {
  {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_held -= size;
  }
  g_freed.notify_all();
}

}  // namespace vellora::tool
