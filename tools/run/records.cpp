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

// Where the text of an input begins in a chunk of text, which holds the
// texts of the record's inputs one after another.
struct Mark {
  size_t at;
  unsigned long long order;
};

struct Chunk {
  Stream stream;
  std::string bytes;
  std::vector<Mark> marks;  // text: in order, the first at 0
};

// Only one thread writes output at a time: the head's task, or the one that
// closed the record before it and writes out the records that follow.
struct Record {
  explicit Record(Records& of) : run(of) {}
  Records& run;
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

struct Records {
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
  // The run's line (or null), cleared before anything is written to the
  // terminal: standard error's always, standard output's and the text's
  // where they are the terminal too (null where they are not).
  ProgressLine* progress = nullptr;
  ProgressLine* out_progress = nullptr;
  ProgressLine* text_progress = nullptr;
};

namespace {

// The input whose text holds the chunk's byte at.
unsigned long long owner(const Chunk& chunk, size_t at) {
  unsigned long long order = chunk.marks.empty() ? 0 : chunk.marks.front().order;
  for (const Mark& mark : chunk.marks) {
    if (mark.at > at) break;
    order = mark.order;
  }
  return order;
}

int emit_text(Records& run, const Chunk& chunk) {
  if (const int failure = run.text_error.load(); failure != 0) return failure;
  if (run.text_fd == STDOUT_FILENO) fflush(stdout);
  errno = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.bytes.data());
  const size_t written = file_io::write_full(run.text_fd, bytes, chunk.bytes.size());
  if (written == chunk.bytes.size()) return 0;
  int failure = errno != 0 ? errno : EIO;
  int none = 0;
  if (run.text_error.compare_exchange_strong(none, failure)) {
    run.text_failed_at = owner(chunk, written);  // the first byte that did not go out
  } else {
    failure = none;
  }
  return failure;
}

// Lines straight out; standard error after what standard output holds
// (where both are one file, their order shows).
void write_words(Stream stream, const void* bytes, size_t size, bool one_file) {
  if (stream == Stream::out) {
    fwrite(bytes, 1, size, stdout);
    return;
  }
  if (one_file) fflush(stdout);
  fwrite(bytes, 1, size, stderr);
}

int emit(Records& run, const Chunk& chunk) {
  if (chunk.stream == Stream::text) {
    const ProgressPause pause(run.text_progress);
    return emit_text(run, chunk);
  }
  const ProgressPause pause(chunk.stream == Stream::out ? run.out_progress : run.progress);
  write_words(chunk.stream, chunk.bytes.data(), chunk.bytes.size(), run.one_file);
  return 0;
}

int emit_all(Records& run, const std::vector<Chunk>& chunks) {
  for (const Chunk& chunk : chunks) {
    if (const int failure = emit(run, chunk); failure != 0) return failure;
  }
  return 0;
}

// Bytes added at a chunk's end; text, of the input at order.
void add(Chunk& chunk, const char* bytes, size_t size, unsigned long long order) {
  if (chunk.stream == Stream::text && (chunk.marks.empty() || chunk.marks.back().order != order)) {
    chunk.marks.push_back({chunk.bytes.size(), order});
  }
  chunk.bytes.append(bytes, size);
}

// A chunk added at another's end, of the same stream.
void join(Chunk& chunk, const Chunk& after) {
  for (const Mark& mark : after.marks) {
    if (chunk.marks.empty() || chunk.marks.back().order != mark.order) {
      chunk.marks.push_back({chunk.bytes.size() + mark.at, mark.order});
    }
  }
  chunk.bytes += after.bytes;
}

void append(const Records& run, std::vector<Chunk>& chunks, Stream stream, const void* bytes,
            size_t size, unsigned long long order) {
  const char* text = static_cast<const char*>(bytes);
  if (!chunks.empty() && chunks.back().stream == stream) {
    add(chunks.back(), text, size, order);
    return;
  }
  // Where standard error is a file of its own, the order of its lines among
  // standard output's shows nowhere: a record's messages are written at
  // once, not one write between every two lines.
  if (stream == Stream::err && !run.one_file) {
    for (Chunk& chunk : chunks) {
      if (chunk.stream == Stream::err) {
        chunk.bytes.append(text, size);
        return;
      }
    }
  }
  chunks.push_back({stream, {}, {}});
  add(chunks.back(), text, size, order);
}

// With the lock: the run stops after the record.
void stop_after(Records& run, Record* record) {
  run.stopped = true;
  bool after = false;
  for (const std::unique_ptr<Record>& each : run.open) {
    if (after) {
      each->dropped = true;
      run.waiting -= each->waiting_bytes;
      each->waiting.clear();
      each->waiting_bytes = 0;
    }
    after = after || each.get() == record;
  }
  run.changed.notify_all();
}

// With the lock, the head closed and written out: the records after it are
// written out as far as they are whole, and the first one still being
// printed to becomes the head.
void advance(Records& run, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    const Record* out = run.open.front().get();
    if (!out->dropped) {
      for (size_t i = 0; i < kCounters; ++i) run.counted[i] += out->counts[i];
    }
    run.open.pop_front();
    run.changed.notify_all();
    if (run.open.empty()) return;
    Record* next = run.open.front().get();
    while (!next->waiting.empty()) {
      std::vector<Chunk> chunks;
      chunks.swap(next->waiting);
      run.waiting -= next->waiting_bytes;
      next->waiting_bytes = 0;
      run.changed.notify_all();
      lock.unlock();
      const int failure = emit_all(run, chunks);
      lock.lock();
      if (failure != 0) stop_after(run, next);
    }
    if (!next->closed) {
      next->due = true;
      run.changed.notify_all();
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
  const int failure = emit_all(record->run, chunks);
  if (failure != 0) records_stop(record);
  return failure;
}

// Hands over what the task buffered, waiting while that would pass the
// bound (the head never waits, so the records behind it are always
// written out in the end); or, where the record has reached the head
// meanwhile, writes it out.
int hand_over(Record* record, bool wait) {
  Records& run = record->run;
  std::unique_lock<std::mutex> lock(run.mutex);
  if (wait) {
    run.changed.wait(lock, [&] {
      return record->dropped || record->due || run.open.front().get() == record ||
             run.waiting + record->kept_bytes <= run.memory;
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
    if (!record->waiting.empty() && record->waiting.back().stream == chunk.stream) {
      join(record->waiting.back(), chunk);
    } else {
      record->waiting.push_back(std::move(chunk));
    }
  }
  record->waiting_bytes += record->kept_bytes;
  run.waiting += record->kept_bytes;
  record->kept.clear();
  record->kept_bytes = 0;
  return 0;
}

}  // namespace

Records* records_start(size_t window, size_t memory, int text_fd, ProgressLine* progress) {
  auto* run = new Records;
  run->progress = progress;
  run->window = window > 0 ? window : 1;
  run->memory = memory;
  run->text_fd = text_fd;
  run->terminal = isatty(STDOUT_FILENO) == 1;
  run->out_progress = run->terminal ? progress : nullptr;
  run->text_progress = isatty(text_fd) == 1 ? progress : nullptr;
  struct stat out {}, err {};
  run->one_file = fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0 ||
                  (out.st_dev == err.st_dev && out.st_ino == err.st_ino);
  return run;
}

RecordsEnd records_end(Records* run) {
  RecordsEnd end{run->text_error.load(), run->text_failed_at, {}};
  for (size_t i = 0; i < kCounters; ++i) end.counted[i] = run->counted[i];
  delete run;
  return end;
}

Record* record_open(Records& run) {
  std::unique_lock<std::mutex> lock(run.mutex);
  run.changed.wait(lock, [&] { return run.stopped || run.open.size() < run.window; });
  if (run.stopped) return nullptr;
  auto record = std::make_unique<Record>(run);
  record->due = run.open.empty();
  run.open.push_back(std::move(record));
  return run.open.back().get();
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
  Records& run = record->run;
  std::unique_lock<std::mutex> lock(run.mutex);
  record->closed = true;
  // Behind the head: whoever writes out the record before it writes this
  // one out too.
  if (record->due) advance(run, lock);
}

int record_write(Record* record, Stream stream, const void* bytes, size_t size,
                 unsigned long long order) {
  if (record->dropped) return 0;
  append(record->run, record->kept, stream, bytes, size, order);
  record->kept_bytes += size;
  if (record->due) {
    // Messages on standard error and lines to a terminal are written as
    // they are printed; text and lines into a pipe in pieces.
    const bool at_once = stream == Stream::err || (stream == Stream::out && record->run.terminal);
    return at_once || record->kept_bytes >= kHandOver ? emit_kept(record) : 0;
  }
  return record->kept_bytes >= kHandOver ? hand_over(record, true) : 0;
}

void write_straight(Stream stream, const void* bytes, size_t size) {
  write_words(stream, bytes, size, true);
}

void records_stop(Record* record) {
  const std::lock_guard<std::mutex> lock(record->run.mutex);
  stop_after(record->run, record);
}

bool record_dropped(const Record* record) { return record->dropped; }

void record_count(Record* record, size_t which) { ++record->counts[which]; }

}  // namespace vellora::tool
