/*
 * Formats messages for standard output and standard error. error and usage_error both hand a
 * va_list to say, since a variadic function cannot pass its own "..." on; usage_error also returns
 * the exit status, so a caller can report and return in one statement.
 */
#include "tools/cli/say.h"

#include <stdarg.h>
#include <stdio.h>

namespace vellora::tool {
namespace {

// Declared apart from its definition to carry the format attribute; the 0 means the arguments come
// as a va_list, so just the format string is checked.
void say(const Command& command, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

void say(const Command& command, const char* format, va_list args) {
  fflush(stdout);
  if (command.name != nullptr) {
    fprintf(stderr, "vellora %s: ", command.name);
  } else {
    fputs("vellora: ", stderr);
  }
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
}

}  // namespace

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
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
  if (command.name != nullptr) {
    fprintf(stderr, "Try 'vellora %s --help'.\n", command.name);
  } else {
    fputs("Try 'vellora --help'.\n", stderr);
  }
  return kExitUsage;
}

}  // namespace vellora::tool
