/*
 * Formats words for people and sends them where their Say points. print, error and usage_error
 * build the complete bytes first, then hand them to put, which drops them, writes them straight
 * out or adds them to the task's record. write_text and count_with_words go to the record directly
 * and do not look at heard, so they need a Say that has a record.
 */
#include "tools/run/say.h"

#include <stdarg.h>

#include <string>

#include "tools/cli/format.h"
#include "tools/run/records.h"

namespace vellora::tool {
namespace {

void put(const Say& say, Stream stream, const std::string& bytes) {
  if (!say.heard) return;
  if (say.record == nullptr) {
    write_straight(stream, bytes.data(), bytes.size());
  } else {
    record_write(say.record, stream, bytes.data(), bytes.size());
  }
}

// "vellora COMMAND: " and the formatted words, one whole line, so that it
// is written in one piece.
std::string line_of(const Command& command, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

std::string line_of(const Command& command, const char* format, va_list args) {
  std::string line = "vellora ";
  if (command.name != nullptr) {
    line += command.name;
    line += ": ";
  } else {
    // Without a command name, the trailing space of "vellora " is turned into the colon and a new
    // space follows, which gives "vellora: words".
    line.back() = ':';
    line += ' ';
  }
  append_formatted(line, format, args);
  line += '\n';
  return line;
}

}  // namespace

void print(const Say& say, const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  append_formatted(text, format, args);
  va_end(args);
  put(say, Stream::out, text);
}

void error(const Say& say, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = line_of(say.command, format, args);
  va_end(args);
  put(say, Stream::err, line);
}

int usage_error(const Command& command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string lines = line_of(command, format, args);
  va_end(args);
  lines += command.name != nullptr ? std::string("Try 'vellora ") + command.name + " --help'.\n"
                                   : std::string("Try 'vellora --help'.\n");
  // This Say has no record, so the message and the hint go straight out, together in one
  // write_straight call.
  put(Say{command}, Stream::err, lines);
  return kExitUsage;
}

int write_text(const Say& say, unsigned long long order, const void* bytes, size_t size) {
  return record_write(say.record, Stream::text, bytes, size, order);
}

void count_with_words(const Say& say, size_t which) { record_count(say.record, which); }

}  // namespace vellora::tool
