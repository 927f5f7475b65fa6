// The output of inputs worked on side by side, put back in order.
//
// Two terms, used throughout the run:
//  - A record is everything one task prints: the lines, messages and
//    converted text of an input, or of a run of files found side by side.
//    Records are opened in the order of the inputs and written out whole
//    in that order, so the output is byte for byte that of one task after
//    another.
//  - The head is the first record not yet written out. What the head's
//    task prints is written at once (a long conversion streams); the
//    records behind it are kept in memory within a bound, and their tasks
//    wait when the bound is reached.
//
// Records are opened by one thread; each is then written to by one thread
// at a time, which buffers what it prints until it hands it over (at the
// record's end, or once it holds kHandOver bytes), so that printing a line
// takes no lock.
#pragma once

#include <stddef.h>

namespace vellora::tool {

struct Records;  // one run's
struct Record;
struct ProgressLine;

// Where a record's bytes go: standard output and standard error through
// stdio (a line on standard error follows what standard output holds), and
// text, raw bytes to the text descriptor (converted text).
enum class Stream { out, err, text };

// What a worker keeps to itself at most before handing it over.
inline constexpr size_t kHandOver = 64 * 1024;

// Counts that go out with a record: one more of the run's counter which
// (below kCounters), taken once the record is written out and never for a
// dropped one, so that a run counts what it wrote out, as one task after
// another would, however many tasks ran side by side.
inline constexpr size_t kCounters = 8;

// Starts a run's records: at most window records open at once (opened and
// not yet out), and at most memory bytes handed over by those behind the
// head. Text goes to text_fd; progress, the run's line (or null), is
// cleared before anything is written.
Records* records_start(size_t window, size_t memory, int text_fd,
                       ProgressLine* progress = nullptr);

// What the run's records leave once every record is closed: the errno of
// the first text write that failed, or 0, and the input whose text it was
// (its order, input.h: written out in order, what came before that input's
// text was written, and nothing after it); and the counters.
struct RecordsEnd {
  int text_error;
  unsigned long long text_failed_at;
  unsigned long long counted[kCounters];
};

// Ends the run's records (every one closed) and frees them.
RecordsEnd records_end(Records* run);

// Opens the next record of the order, waiting while the window is full.
// Null once the run has stopped (records_stop): nothing more is taken.
Record* record_open(Records& run);

// The record is whole: it is written out once the records before it are,
// and its memory is freed then.
void record_close(Record* record);

// Writes bytes into the record. Waits while handing over what a record
// behind the head holds would pass the bound. 0, or the errno of a text
// write that failed (the run then stops after the record); bytes of a
// dropped record are dropped. order: with text, the input it is of.
int record_write(Record* record, Stream stream, const void* bytes, size_t size,
                 unsigned long long order = 0);

// Lines or messages straight out, with no run (before or after one; while
// one shows its progress, under a ProgressPause).
void write_straight(Stream stream, const void* bytes, size_t size);

// Nothing after this record is written out: the records after it are
// dropped, and record_open answers null from now on.
void records_stop(Record* record);

// Whether the record is dropped: its task need not run.
bool record_dropped(const Record* record);

// One more of the record's counter which, for the run's (RecordsEnd).
void record_count(Record* record, size_t which);

}  // namespace vellora::tool
