// The words of inputs worked on side by side, each input's in a record of
// its own, written out whole and in the order the inputs were taken: the
// output is byte for byte that of one input after another. The record at
// the head of the order goes straight out as it is said, so a long
// conversion streams; those behind it wait in memory within a bound, and
// their workers wait when it is reached. Records are opened by one thread;
// each is then said into by one thread at a time.
#pragma once

#include <stddef.h>

namespace vellora::tool {

struct Record;

// Where a record's bytes go: standard output and standard error through
// stdio (a line on standard error follows what standard output holds), and
// text, raw bytes to the text descriptor (converted text).
enum class Stream { out, err, text };

// Starts a run: at most window records open at once (opened and not yet
// written out), and at most memory bytes held by those behind the head.
// Text goes to text_fd. Every record of the run before must be closed.
void records_start(size_t window, size_t memory, int text_fd);

// Opens the next record of the order, waiting while the window is full.
// Null once the run has stopped (records_stop): nothing more is taken.
Record* record_open();

// The record is whole. It goes out once the records before it have; its
// memory is freed then.
void record_close(Record* record);

// Writes bytes into the record, or with no record straight out. Waits
// while a record behind the head would hold more than the bound. 0, or the
// errno of a text write that failed (the run then stops after the record);
// bytes of a dropped record are dropped.
int record_write(Record* record, Stream stream, const void* bytes, size_t size);

// Nothing after this record goes out: the records after it are dropped,
// and record_open answers null from now on.
void records_stop(Record* record);

// Whether the record is dropped: its job need not run.
bool record_dropped(Record* record);

// The errno of the first text write that failed, or 0.
int records_text_error();

}  // namespace vellora::tool
