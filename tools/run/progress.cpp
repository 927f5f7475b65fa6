/*
 * Draws a run's progress on standard error from a thread of its own. Jobs add to atomic counters
 * without the mutex, and the thread reads them about every 250 ms to write one line over the last.
 * The mutex covers the terminal's line: a pause holds it while something else is written, which
 * keeps the thread from redrawing. Stopping joins the thread before the state is freed, so the
 * pointer must not be used afterwards.
 */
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

}  // namespace

struct ProgressLine {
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

namespace {

double seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// "1.5 MiB", "312 KiB", "12 B".
std::string size_words(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // 1572864 bytes are divided twice, giving 1.5 and unit 2, "1.5 MiB"; from TiB on the number just
  // grows.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  return unit == 0 ? formatted("%.0f %s", bytes, units[unit])
                   : formatted("%.1f %s", bytes, units[unit]);
}

// Needs the mutex, as it reads and resets drawn; with no line on the screen nothing is written.
void clear_line(ProgressLine& state) {
  if (!state.drawn) return;
  static constexpr char kClear[] = "\r\033[K";
  file_io::write_full(STDERR_FILENO, reinterpret_cast<const uint8_t*>(kClear), sizeof kClear - 1);
  state.drawn = false;
}

// With the mutex.
void draw(ProgressLine& state) {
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

void* drawing(void* line) {
  ProgressLine& state = *static_cast<ProgressLine*>(line);
  std::unique_lock<std::mutex> lock(state.mutex);
  while (!state.stopping) {
    // The wait gives up the mutex, which lets a pause take it; an early wake only draws sooner.
    state.stop.wait_for(lock, std::chrono::milliseconds(kRedrawMs));
    if (!state.stopping) draw(state);
  }
  clear_line(state);
  return nullptr;
}

}  // namespace

ProgressLine* progress_start(Progress progress) {
  if (progress == Progress::never || isatty(STDERR_FILENO) != 1) return nullptr;
  auto* line = new ProgressLine;
  line->start = seconds();
  line->after = progress == Progress::now ? 0 : kAutomaticAfterS;
  // Started last, since the thread reads start and after; where it fails, the run goes on without
  // a line.
  if (pthread_create(&line->drawer, nullptr, drawing, line) != 0) {
    delete line;
    return nullptr;
  }
  return line;
}

void progress_found(ProgressLine* line) {
  if (line != nullptr) line->found.fetch_add(1, std::memory_order_relaxed);
}

void progress_done(ProgressLine* line, uint64_t bytes) {
  if (line == nullptr) return;
  line->done.fetch_add(1, std::memory_order_relaxed);
  line->bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void progress_stop(ProgressLine* line) {
  if (line == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(line->mutex);
    // Set under the mutex, so the thread cannot miss the notify between its check and its wait.
    line->stopping = true;
  }
  line->stop.notify_all();
  pthread_join(line->drawer, nullptr);
  delete line;
}

ProgressPause::ProgressPause(ProgressLine* line) : held_(line) {
  if (held_ == nullptr) return;
  // Kept until the destructor; a second pause on the same line in one thread would deadlock.
  held_->mutex.lock();
  clear_line(*held_);
}

ProgressPause::~ProgressPause() {
  if (held_ != nullptr) held_->mutex.unlock();
}

}  // namespace vellora::tool
