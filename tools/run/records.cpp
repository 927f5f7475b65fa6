#include "tools/run/records.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "tools/run/progress.h"

namespace vellora::tool {

struct Chunk {
  Stream stream;
  std::string bytes;
  unsigned long long order;  // text: the input it is of
};

// Only one thread writes output at a time: the head's task, or the one that
// closed the record before it and writes out the records that follow.
struct Record {
  // At the head, with nothing handed over still waiting: what its task
  // prints may be written at once. Set with the run's lock held.
  std::atomic<bool> due{false};
  std::atomic<bool> dropped{false};
  bool closed = false;  // with the lock
  // What its task printed and still buffers (touched by that task alone).
  std::vector<Chunk> kept;
  size_t kept_bytes = 0;
  // What was handed over and waits for the record to reach the head (with the lock).
  std::vector<Chunk> waiting;
  size_t waiting_bytes = 0;
  unsigned long long counts[kCounters] = {};  // touched by its task alone until it is closed
};

namespace {

struct Run {
  std::mutex mutex;
  std::condition_variable changed;  // a record opened, was written out or reached the head
  std::deque<std::unique_ptr<Record>> open;  // in order: the head first
  size_t window = 1;
  size_t memory = 0;
  size_t waiting = 0;  // bytes handed over by all records behind the head
  int text_fd = STDOUT_FILENO;
  bool stopped = false;
  bool terminal = false;  // standard output is a terminal: lines are written as printed
  bool one_file = true;   // standard output and error are one file: their order shows
  std::atomic<int> text_error{0};
  unsigned long long text_failed_at = 0;  // the input whose text, set with text_error
  std::atomic<unsigned long long> counted[kCounters] = {};
};

Run g_run;

int emit_text(const void* bytes, size_t size, unsigned long long order) {
  if (const int failure = g_run.text_error.load(); failure != 0) return failure;
  if (g_run.text_fd == STDOUT_FILENO) fflush(stdout);
  int failure = file_io::write_all(g_run.text_fd, static_cast<const uint8_t*>(bytes), size);
  if (failure == 0) return 0;
  int none = 0;
  if (g_run.text_error.compare_exchange_strong(none, failure)) {
    g_run.text_failed_at = order;
  } else {
    failure = none;
  }
  return failure;
}

// Straight out; standard error after what standard output holds.
int emit(Stream stream, const void* bytes, size_t size, unsigned long long order) {
  const ProgressPause pause;
  switch (stream) {
    case Stream::out:
      fwrite(bytes, 1, size, stdout);
      return 0;
    case Stream::err:
      if (g_run.one_file) fflush(stdout);
      fwrite(bytes, 1, size, stderr);
      return 0;
    case Stream::text:
      return emit_text(bytes, size, order);
  }
  return 0;
}

int emit_all(const std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) {
    if (const int failure =
            emit(chunk.stream, chunk.bytes.data(), chunk.bytes.size(), chunk.order);
        failure != 0) {
      return failure;
    }
  }
  return 0;
}

// Whether a chunk's bytes and those after them may be one chunk: text of
// one input, or words.
bool joins(const Chunk& chunk, Stream stream, unsigned long long order) {
  return chunk.stream == stream && (stream != Stream::text || chunk.order == order);
}

void append(std::vector<Chunk>& chunks, Stream stream, const void* bytes, size_t size,
            unsigned long long order) {
  const char* text = static_cast<const char*>(bytes);
  if (!chunks.empty() && joins(chunks.back(), stream, order)) {
    chunks.back().bytes.append(text, size);
    return;
  }
  // Where standard error is a file of its own, the order of its lines among
  // standard output's shows nowhere: a record's messages are written at
  // once, not one write between every two lines.
  if (stream == Stream::err && !g_run.one_file) {
    for (Chunk& chunk : chunks) {
      if (chunk.stream == Stream::err) {
        chunk.bytes.append(text, size);
        return;
      }
    }
  }
  chunks.push_back({stream, std::string(text, size), order});
}

// With the lock: the run stops after the record.
void stop_after(Record* record) {
  g_run.stopped = true;
  bool after = false;
  for (const std::unique_ptr<Record>& each : g_run.open) {
    if (after) {
      each->dropped = true;
      g_run.waiting -= each->waiting_bytes;
      each->waiting.clear();
      each->waiting_bytes = 0;
    }
    after = after || each.get() == record;
  }
  g_run.changed.notify_all();
}

// With the lock, the head closed and written out: the records after it are
// written out as far as they are whole, and the first one still being
// printed to becomes the head.
void advance(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    const Record* out = g_run.open.front().get();
    if (!out->dropped) {
      for (size_t i = 0; i < kCounters; ++i) g_run.counted[i] += out->counts[i];
    }
    g_run.open.pop_front();
    g_run.changed.notify_all();
    if (g_run.open.empty()) return;
    Record* next = g_run.open.front().get();
    while (!next->waiting.empty()) {
      std::vector<Chunk> chunks;
      chunks.swap(next->waiting);
      g_run.waiting -= next->waiting_bytes;
      next->waiting_bytes = 0;
      g_run.changed.notify_all();
      lock.unlock();
      const int failure = emit_all(chunks);
      lock.lock();
      if (failure != 0) stop_after(next);
    }
    if (!next->closed) {
      next->due = true;
      g_run.changed.notify_all();
      return;
    }
  }
}

// What the record's task buffered is written out, the record being the head.
int emit_kept(Record* record) {
  std::vector<Chunk> chunks;
  chunks.swap(record->kept);
  record->kept_bytes = 0;
  if (record->dropped) return 0;  // dropped while its task printed them
  const int failure = emit_all(chunks);
  if (failure != 0) records_stop(record);
  return failure;
}

// Hands over what the task buffered, waiting while that would pass the
// bound (the head never waits, so the records behind it are always
// written out in the end); or, where the record has reached the head
// meanwhile, writes it out.
int hand_over(Record* record, bool wait) {
  std::unique_lock<std::mutex> lock(g_run.mutex);
  if (wait) {
    g_run.changed.wait(lock, [&] {
      return record->dropped || record->due || g_run.open.front().get() == record ||
             g_run.waiting + record->kept_bytes <= g_run.memory;
    });
  }
  if (record->dropped) {
    record->kept.clear();
    record->kept_bytes = 0;
    return 0;
  }
  if (record->due) {
    lock.unlock();
    return emit_kept(record);
  }
  for (Chunk& chunk : record->kept) {
    if (!record->waiting.empty() && joins(record->waiting.back(), chunk.stream, chunk.order)) {
      record->waiting.back().bytes += chunk.bytes;
    } else {
      record->waiting.push_back(std::move(chunk));
    }
  }
  record->waiting_bytes += record->kept_bytes;
  g_run.waiting += record->kept_bytes;
  record->kept.clear();
  record->kept_bytes = 0;
  return 0;
}

}  // namespace

void records_start(size_t window, size_t memory, int text_fd) {
  const std::lock_guard<std::mutex> lock(g_run.mutex);
  g_run.window = window > 0 ? window : 1;
  g_run.memory = memory;
  g_run.waiting = 0;
  g_run.text_fd = text_fd;
  g_run.stopped = false;
  g_run.terminal = isatty(STDOUT_FILENO) == 1;
  struct stat out {}, err {};
  g_run.one_file = fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0 ||
                   (out.st_dev == err.st_dev && out.st_ino == err.st_ino);
  g_run.text_error = 0;
  g_run.text_failed_at = 0;
  for (auto& counted : g_run.counted) counted = 0;
}

Record* record_open() {
  std::unique_lock<std::mutex> lock(g_run.mutex);
  g_run.changed.wait(lock, [] { return g_run.stopped || g_run.open.size() < g_run.window; });
  if (g_run.stopped) return nullptr;
  auto record = std::make_unique<Record>();
  record->due = g_run.open.empty();
  g_run.open.push_back(std::move(record));
  return g_run.open.back().get();
}

void record_close(Record* record) {
  if (record->dropped) {
    record->kept.clear();
    record->kept_bytes = 0;
  } else if (record->due && !record->kept.empty()) {
    emit_kept(record);
  } else if (!record->kept.empty()) {
    hand_over(record, false);
  }
  std::unique_lock<std::mutex> lock(g_run.mutex);
  record->closed = true;
  // Behind the head: whoever writes out the record before it writes this
  // one out too.
  if (record->due) advance(lock);
}

int record_write(Record* record, Stream stream, const void* bytes, size_t size,
                 unsigned long long order) {
  if (record == nullptr) return emit(stream, bytes, size, order);
  if (record->dropped) return 0;
  append(record->kept, stream, bytes, size, order);
  record->kept_bytes += size;
  if (record->due) {
    // Messages on standard error and lines to a terminal are written as
    // they are printed; text and lines into a pipe in pieces.
    const bool at_once = stream == Stream::err || (stream == Stream::out && g_run.terminal);
    return at_once || record->kept_bytes >= kHandOver ? emit_kept(record) : 0;
  }
  return record->kept_bytes >= kHandOver ? hand_over(record, true) : 0;
}

void records_stop(Record* record) {
  const std::lock_guard<std::mutex> lock(g_run.mutex);
  stop_after(record);
}

bool record_dropped(const Record* record) { return record->dropped; }

int records_text_error() { return g_run.text_error; }

unsigned long long records_text_failed_at() { return g_run.text_failed_at; }

void record_count(Record* record, size_t which) {
  if (record == nullptr) {
    ++g_run.counted[which];
  } else {
    ++record->counts[which];
  }
}

unsigned long long records_counted(size_t which) { return g_run.counted[which]; }

}  // namespace vellora::tool
