// Words for people: lines on standard output, and errors on standard error
// as "vellora COMMAND: words" (the tool's own: "vellora: words"). While a
// thread works on a task of a run, what it prints goes into the task's
// record, which is written out whole and in order (records.h).
#pragma once

#include <stddef.h>

#include <string>

#include "tools/cli/command.h"

namespace vellora::tool {

struct Record;

// The record that the calling thread's words go into from now on; null:
// straight out.
void say_into(Record* record);

// printf to standard output.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "vellora COMMAND: ", the formatted words and a line feed on standard
// error, after whatever standard output holds (a note follows the line it
// is about, also when both go to one pipe).
void error(const Command& command, const char* format, ...) __attribute__((format(printf, 2, 3)));

// error(), then a pointer to the command's --help; answers kExitUsage.
int usage_error(const Command& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Converted text of the input at that place in the order (input.h), raw
// bytes to the run's text descriptor (records.h). 0 or the errno of the
// write.
int write_text(unsigned long long order, const void* bytes, size_t size);

// One more of the run's counter which, counted with the calling thread's
// words: where they are dropped, so is it (records.h).
void count_with_words(size_t which);

}  // namespace vellora::tool
