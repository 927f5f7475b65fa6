#include "tools/cli/records.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_io.h"

namespace vellora::tool {

struct Chunk {
  Stream stream;
  std::string bytes;
};

struct Record {
  // At the head of the order with nothing held: said straight out, by the
  // one thread that works on it.
  std::atomic<bool> live{false};
  std::atomic<bool> dropped{false};
  bool closed = false;
  std::vector<Chunk> held;  // what waits to go out, in the order said
  size_t held_bytes = 0;
};

namespace {

struct Run {
  std::mutex mutex;
  std::condition_variable changed;  // a record opened, went out or went live; memory freed
  std::deque<std::unique_ptr<Record>> open;  // in order: the head first
  size_t window = 1;
  size_t memory = 0;
  size_t held = 0;  // bytes held by all records behind the head
  int text_fd = STDOUT_FILENO;
  bool stopped = false;
  std::atomic<int> text_error{0};
};

Run g_run;

int emit_text(const void* bytes, size_t size) {
  if (const int failure = g_run.text_error.load(); failure != 0) return failure;
  if (g_run.text_fd == STDOUT_FILENO) fflush(stdout);
  errno = 0;
  if (file_io::write_full(g_run.text_fd, static_cast<const uint8_t*>(bytes), size) == size) {
    return 0;
  }
  int failure = errno != 0 ? errno : EIO;
  int none = 0;
  if (!g_run.text_error.compare_exchange_strong(none, failure)) failure = none;
  return failure;
}

// Straight out; standard error after what standard output holds.
int emit(Stream stream, const void* bytes, size_t size) {
  switch (stream) {
    case Stream::out:
      fwrite(bytes, 1, size, stdout);
      return 0;
    case Stream::err:
      fflush(stdout);
      fwrite(bytes, 1, size, stderr);
      return 0;
    case Stream::text:
      return emit_text(bytes, size);
  }
  return 0;
}

// With the lock: the run stops after the record.
void stop_after(Record* record) {
  g_run.stopped = true;
  bool after = false;
  for (const std::unique_ptr<Record>& each : g_run.open) {
    if (after) {
      each->dropped = true;
      g_run.held -= each->held_bytes;
      each->held.clear();
      each->held_bytes = 0;
    }
    after = after || each.get() == record;
  }
  g_run.changed.notify_all();
}

// With the lock, the head closed and out: the records after it go out as
// far as they are whole, and the first one still being said goes live.
void advance(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    g_run.open.pop_front();
    g_run.changed.notify_all();
    if (g_run.open.empty()) return;
    Record* next = g_run.open.front().get();
    while (!next->held.empty()) {
      std::vector<Chunk> chunks;
      chunks.swap(next->held);
      g_run.held -= next->held_bytes;
      next->held_bytes = 0;
      g_run.changed.notify_all();
      lock.unlock();
      int failure = 0;
      for (const Chunk& chunk : chunks) {
        failure = emit(chunk.stream, chunk.bytes.data(), chunk.bytes.size());
        if (failure != 0) break;
      }
      lock.lock();
      if (failure != 0) stop_after(next);
    }
    if (!next->closed) {
      next->live = true;
      g_run.changed.notify_all();
      return;
    }
  }
}

// With the lock: the bytes wait in the record.
void hold(Record* record, Stream stream, const void* bytes, size_t size) {
  const char* text = static_cast<const char*>(bytes);
  if (!record->held.empty() && record->held.back().stream == stream) {
    record->held.back().bytes.append(text, size);
  } else {
    record->held.push_back({stream, std::string(text, size)});
  }
  record->held_bytes += size;
  g_run.held += size;
}

}  // namespace

void records_start(size_t window, size_t memory, int text_fd) {
  const std::lock_guard<std::mutex> lock(g_run.mutex);
  g_run.window = window > 0 ? window : 1;
  g_run.memory = memory;
  g_run.held = 0;
  g_run.text_fd = text_fd;
  g_run.stopped = false;
  g_run.text_error = 0;
}

Record* record_open() {
  std::unique_lock<std::mutex> lock(g_run.mutex);
  g_run.changed.wait(lock, [] { return g_run.stopped || g_run.open.size() < g_run.window; });
  if (g_run.stopped) return nullptr;
  auto record = std::make_unique<Record>();
  record->live = g_run.open.empty();
  g_run.open.push_back(std::move(record));
  return g_run.open.back().get();
}

void record_close(Record* record) {
  std::unique_lock<std::mutex> lock(g_run.mutex);
  record->closed = true;
  // Behind the head, or being written out: whoever writes out the head
  // takes it on.
  if (record->live) advance(lock);
}

int record_write(Record* record, Stream stream, const void* bytes, size_t size) {
  if (record == nullptr) return emit(stream, bytes, size);
  if (!record->live) {
    std::unique_lock<std::mutex> lock(g_run.mutex);
    // The head never waits, so the records behind it always go out.
    g_run.changed.wait(lock, [&] {
      return record->dropped || record->live || g_run.open.front().get() == record ||
             g_run.held + size <= g_run.memory;
    });
    if (record->dropped) return 0;
    if (!record->live) {
      hold(record, stream, bytes, size);
      return 0;
    }
  }
  if (record->dropped) return 0;
  const int failure = emit(stream, bytes, size);
  if (failure != 0) records_stop(record);
  return failure;
}

void records_stop(Record* record) {
  const std::lock_guard<std::mutex> lock(g_run.mutex);
  stop_after(record);
}

bool record_dropped(Record* record) { return record->dropped; }

int records_text_error() { return g_run.text_error; }

}  // namespace vellora::tool
