// Words for people: lines on standard output, and errors on standard error
// as "vellora COMMAND: words" (the tool's own: "vellora: words"). What a
// task of a run says goes into its record, which is written out whole and
// in order (records.h): the task's Say is handed to its job, and by the job
// to whatever says something or writes text for it. A Say with no record
// says it straight out, as before or after a run.
#pragma once

#include <stddef.h>

#include "tools/cli/command.h"

namespace vellora::tool {

struct Record;

struct Say {
  const Command& command;    // whose words: "vellora COMMAND: "
  Record* record = nullptr;  // the task's record; null: straight out
  bool heard = true;         // false: nothing is said (a library's caller has no one to tell)
};

// printf to standard output.
void print(const Say& say, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "vellora COMMAND: ", the formatted words and a line feed on standard
// error, after whatever standard output holds (a note follows the line it
// is about, also when both go to one pipe).
void error(const Say& say, const char* format, ...) __attribute__((format(printf, 2, 3)));

// error(), straight out, then a pointer to the command's --help; answers
// kExitUsage. A command line is checked before any run.
int usage_error(const Command& command, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Converted text of the input at that place in the run's order (input.h),
// raw bytes to the run's text descriptor (records.h), through a task's Say
// (one with a record). 0 or the errno of the write.
int write_text(const Say& say, unsigned long long order, const void* bytes, size_t size);

// One more of the run's counter which, counted with the task's words
// (a Say with a record): where they are dropped, so is it (records.h).
void count_with_words(const Say& say, size_t which);

}  // namespace vellora::tool
