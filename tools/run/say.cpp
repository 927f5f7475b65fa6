#include "tools/run/say.h"

#include <stdarg.h>

#include <string>

#include "tools/cli/format.h"
#include "tools/run/records.h"

namespace vellora::tool {
namespace {

thread_local Record* t_record = nullptr;

// One whole line, so that it is written in one piece.
void say(const Command& command, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

void say(const Command& command, const char* format, va_list args) {
  std::string line = "vellora ";
  if (command.name != nullptr) {
    line += command.name;
    line += ": ";
  } else {
    line.back() = ':';
    line += ' ';
  }
  append_formatted(line, format, args);
  line += '\n';
  record_write(t_record, Stream::err, line.data(), line.size());
}

void say_line(const char* text) {
  const std::string line = std::string(text) + "\n";
  record_write(t_record, Stream::err, line.data(), line.size());
}

}  // namespace

void say_into(Record* record) { t_record = record; }

void print(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  append_formatted(text, format, args);
  va_end(args);
  record_write(t_record, Stream::out, text.data(), text.size());
}

void error(const Command& command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  say(command, format, args);
  va_end(args);
}

int usage_error(const Command& command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  say(command, format, args);
  va_end(args);
  const std::string hint =
      command.name != nullptr ? std::string("Try 'vellora ") + command.name + " --help'."
                              : std::string("Try 'vellora --help'.");
  say_line(hint.c_str());
  return kExitUsage;
}

int write_text(unsigned long long order, const void* bytes, size_t size) {
  return record_write(t_record, Stream::text, bytes, size, order);
}

void count_with_words(size_t which) { record_count(t_record, which); }

}  // namespace vellora::tool
