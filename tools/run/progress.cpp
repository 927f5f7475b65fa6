#include "tools/run/progress.h"

#include <pthread.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/file_io.h"
#include "tools/cli/format.h"

namespace vellora::tool {
namespace {

constexpr long kRedrawMs = 250;
constexpr double kAutomaticAfterS = 1.0;

struct Shown {
  std::atomic<bool> on{false};
  std::atomic<uint64_t> found{0};
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> bytes{0};
  std::mutex mutex;  // over the terminal's line: the drawing and what else is written
  std::condition_variable stop;
  bool stopping = false;
  bool drawn = false;
  double start = 0;
  double after = 0;  // seconds into the run it is first drawn
  pthread_t drawer{};
};

Shown& shown() {
  static Shown state;
  return state;
}

double seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// "1.5 MiB", "312 KiB", "12 B".
std::string size_words(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  return unit == 0 ? formatted("%.0f %s", bytes, units[unit])
                   : formatted("%.1f %s", bytes, units[unit]);
}

void clear_line(Shown& state) {
  if (!state.drawn) return;
  static constexpr char kClear[] = "\r\033[K";
  file_io::write_full(STDERR_FILENO, reinterpret_cast<const uint8_t*>(kClear), sizeof kClear - 1);
  state.drawn = false;
}

// With the mutex.
void draw(Shown& state) {
  const double elapsed = seconds() - state.start;
  if (elapsed < state.after) return;
  const uint64_t bytes = state.bytes.load();
  const std::string line = formatted(
      "\r\033[K%llu done of %llu files found so far, %s, %s/s",
      static_cast<unsigned long long>(state.done.load()),
      static_cast<unsigned long long>(state.found.load()), size_words(static_cast<double>(bytes)).c_str(),
      size_words(elapsed > 0 ? static_cast<double>(bytes) / elapsed : 0).c_str());
  fflush(stdout);  // what standard output holds goes before it, on a shared terminal
  file_io::write_full(STDERR_FILENO, reinterpret_cast<const uint8_t*>(line.data()), line.size());
  state.drawn = true;
}

void* drawing(void*) {
  Shown& state = shown();
  std::unique_lock<std::mutex> lock(state.mutex);
  while (!state.stopping) {
    state.stop.wait_for(lock, std::chrono::milliseconds(kRedrawMs));
    if (!state.stopping) draw(state);
  }
  clear_line(state);
  return nullptr;
}

}  // namespace

void progress_start(Progress progress) {
  Shown& state = shown();
  if (progress == Progress::never || isatty(STDERR_FILENO) != 1) return;
  state.start = seconds();
  state.after = progress == Progress::now ? 0 : kAutomaticAfterS;
  state.stopping = false;
  if (pthread_create(&state.drawer, nullptr, drawing, nullptr) == 0) state.on = true;
}

void progress_found() {
  if (shown().on.load(std::memory_order_relaxed)) shown().found.fetch_add(1, std::memory_order_relaxed);
}

void progress_done(uint64_t bytes) {
  Shown& state = shown();
  if (!state.on.load(std::memory_order_relaxed)) return;
  state.done.fetch_add(1, std::memory_order_relaxed);
  state.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void progress_stop() {
  Shown& state = shown();
  if (!state.on.exchange(false)) return;
  {
    std::lock_guard<std::mutex> hold(state.mutex);
    state.stopping = true;
  }
  state.stop.notify_all();
  pthread_join(state.drawer, nullptr);
}

ProgressPause::ProgressPause() : held_(shown().on.load(std::memory_order_relaxed)) {
  if (!held_) return;
  shown().mutex.lock();
  clear_line(shown());
}

ProgressPause::~ProgressPause() {
  if (held_) shown().mutex.unlock();
}

}  // namespace vellora::tool
