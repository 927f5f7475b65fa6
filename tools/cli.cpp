/*
 * Turns a command's option table and argument words into a ToolParsed, and gives commands their
 * number parsing, error messages and whole-file input and output. The parser stores flags and
 * values at each option's index in the table, and flag() and value() find that index again by long
 * name, so the table must stay the same in between. Values stay raw text until a command hands
 * them to tool_parse_key or tool_parse_length, which share one number reader and add their own
 * ranges. Messages go to standard error.
 */
#include "tools/cli.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "base/file_io.h"
#include "tools/docs.h"

namespace {

// The 0 says the arguments come as a va_list, so the compiler checks the format string alone.
void say(const ToolCommand* command, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

void say(const ToolCommand* command, const char* format, va_list args) {
  fflush(stdout);  // a note comes after the line it is about, also when both go to one pipe
  if (command != nullptr) {
    fprintf(stderr, "vellora %s: ", command->name);
  } else {
    fputs("vellora: ", stderr);
  }
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
}

}  // namespace

void tool_error(const ToolCommand* command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  say(command, format, args);
  va_end(args);
}

int tool_usage_error(const ToolCommand& command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  say(&command, format, args);
  va_end(args);
  fprintf(stderr, "Try 'vellora %s --help'.\n", command.name);
  return TOOL_EXIT_USAGE;
}

// Meant for when parsing did not answer parsed: that value would give the usage status too.
int tool_exit(ToolArgs args) {
  return args == ToolArgs::help_shown ? TOOL_EXIT_OK : TOOL_EXIT_USAGE;
}

namespace {

size_t option_index(const ToolCommand& command, std::string_view long_name) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (long_name == command.options[i].long_name) return i;
  }
  fprintf(stderr, "vellora: internal error: %s has no option %.*s\n", command.name,
          static_cast<int>(long_name.size()), long_name.data());
  abort();
}

const ToolOptionSpec* find_long(const ToolCommand& command, std::string_view name, size_t& index) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (name == command.options[i].long_name) {
      index = i;
      return &command.options[i];
    }
  }
  return nullptr;
}

// Options without a short name hold 0 there. They cannot match, because the letters come from a C
// string's view, which ends before its NUL.
const ToolOptionSpec* find_short(const ToolCommand& command, char name, size_t& index) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (command.options[i].short_name == name) {
      index = i;
      return &command.options[i];
    }
  }
  return nullptr;
}

}  // namespace

bool ToolParsed::flag(std::string_view long_name) const {
  return given[option_index(*command, long_name)];
}

// Null where the option was not given, and for a flag.
const char* ToolParsed::value(std::string_view long_name) const {
  return values[option_index(*command, long_name)];
}

// Clears what parsed held before, then fills it. It keeps pointers to the command and into the
// argument words, copying neither, so both must outlive parsed. After help_shown or usage_error it
// may be half filled.
ToolArgs tool_parse_args(const ToolCommand& command, std::span<char* const> args,
                         ToolParsed& parsed) {
  parsed.command = &command;
  parsed.given.assign(command.options.size(), false);
  parsed.values.assign(command.options.size(), nullptr);
  parsed.operands.clear();
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(args[i]);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      tool_print_help(command, stdout);
      return ToolArgs::help_shown;
    }
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      // Without an equals sign, equals is npos and substr takes the whole word.
      const std::string_view name = arg.substr(0, equals);
      size_t index = 0;
      const ToolOptionSpec* option = find_long(command, name, index);
      if (option == nullptr) {
        tool_usage_error(command, "unknown option '%.*s'", static_cast<int>(name.size()),
                         name.data());
        return ToolArgs::usage_error;
      }
      if (option->value_name == nullptr) {
        if (equals != std::string_view::npos) {
          tool_usage_error(command, "%s takes no value", option->long_name);
          return ToolArgs::usage_error;
        }
      } else if (equals != std::string_view::npos) {
        // Only the first equals sign splits: "--name=a=b" gives "a=b", and "--name=" gives an
        // empty string, not null.
        parsed.values[index] = args[i] + equals + 1;
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, so a negative number such as "-5" works
        // as a value; so would "--help".
        parsed.values[index] = args[++i];
      } else {
        tool_usage_error(command, "%s needs a value", option->long_name);
        return ToolArgs::usage_error;
      }
      parsed.given[index] = true;
      continue;
    }
    // Short options, bundled: flags one after another, and a value's option
    // last, its value the rest of the word or else the next word.
    for (size_t j = 1; j < arg.size(); ++j) {
      size_t index = 0;
      const ToolOptionSpec* option = find_short(command, arg[j], index);
      if (option == nullptr) {
        // Tried after the table, so inside a bundle a command's own -h option would win over help.
        if (arg[j] == 'h') {
          tool_print_help(command, stdout);
          return ToolArgs::help_shown;
        }
        tool_usage_error(command, "unknown option '-%c'", arg[j]);
        return ToolArgs::usage_error;
      }
      parsed.given[index] = true;
      if (option->value_name == nullptr) continue;
      if (j + 1 < arg.size()) {
        // With a flag b and a value option k, "-bk5" reaches k at j = 2, and the value starts at
        // args[i] + 3: "5".
        parsed.values[index] = args[i] + j + 1;
      } else if (i + 1 < args.size()) {
        parsed.values[index] = args[++i];
      } else {
        tool_usage_error(command, "-%c (%s) needs a value", arg[j], option->long_name);
        return ToolArgs::usage_error;
      }
      break;
    }
  }
  return ToolArgs::parsed;
}

namespace {

// The option's value as a number: decimal with an optional minus, or 0x/0X
// hex; nothing else, not even spaces. huge: too far from 0 even for 64 bits.
// False after saying that it is not a number.
bool number_of(const ToolCommand& command, const char* option, const char* value_text,
               long long& value, bool& huge) {
  std::string_view text = value_text;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, hex ? 16 : 10);
  huge = error == std::errc::result_out_of_range;
  // A bare "0x" is not treated as hex, and fails because parsing stops at the x. The minus test is
  // needed as from_chars would accept "0x-5". An out-of-range number passes with huge set and
  // value left at the caller's 0, so callers must look at huge before trusting value.
  if (text.empty() || (hex && text[0] == '-') || stop != end || (error != std::errc() && !huge)) {
    tool_error(&command, "%s: '%s' is not a number (decimal, or hex after 0x)", option,
               value_text);
    return false;
  }
  return true;
}

}  // namespace

bool tool_parse_key(const ToolCommand& command, const char* option, const char* text,
                    int32_t& key) {
  long long value = 0;
  bool huge = false;
  if (!number_of(command, option, text, value, huge)) return false;
  if (huge || value < INT32_MIN || value > UINT32_MAX) {
    tool_error(&command,
               "%s: '%s' does not fit in 32 bits (from -2147483648 to 4294967295, or 0xffffffff)",
               option, text);
    return false;
  }
  // Values above INT32_MAX keep their bit pattern: 4294967295 and 0xffffffff both become -1, the
  // same key as "-1".
  key = static_cast<int32_t>(static_cast<uint32_t>(value));
  return true;
}

bool tool_parse_length(const ToolCommand& command, const char* option, const char* text,
                       int32_t& length) {
  long long value = 0;
  bool huge = false;
  if (!number_of(command, option, text, value, huge)) return false;
  // The sign is read from the text because a huge number leaves value at 0:
  // "-99999999999999999999" is refused here as too small, while the same digits without the minus
  // go on to the check below.
  if (text[0] == '-' || (!huge && value < 1)) {
    tool_error(&command, "%s: '%s' is not a length of at least 1 byte", option, text);
    return false;
  }
  if (huge || value > INT32_MAX) {
    tool_error(&command, "%s: '%s' is more than %d, the longest length the library takes",
               option, text, INT32_MAX);
    return false;
  }
  length = static_cast<int32_t>(value);
  return true;
}

// Asks for at least one byte, since malloc(0) may answer null, which would look like a lack of
// memory. The bytes are not initialised, and a block held before is freed.
bool tool_allocate(size_t size, ToolBytes& bytes) {
  bytes.data.reset(static_cast<uint8_t*>(malloc(size > 0 ? size : 1)));
  bytes.size = bytes.data != nullptr ? size : 0;
  return bytes.data != nullptr;
}

// Grows the buffer as needed and reads until read answers 0. When an error comes midway, bytes
// still owns what was read so far.
int tool_read_whole(int fd, ToolBytes& bytes) {
  bytes.data.reset();
  bytes.size = 0;
  // A regular file announces what is left of it: one allocation, with a
  // byte more to see the end, or a refusal before reading anything.
  size_t capacity = 64 * 1024;
  struct stat facts {};
  // A pipe cannot seek and gives -1, which leaves the starting capacity of 64 KiB.
  const off_t offset = lseek(fd, 0, SEEK_CUR);
  if (fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && offset >= 0 && facts.st_size >= offset) {
    const auto left = static_cast<unsigned long long>(facts.st_size - offset);
    if (left > TOOL_MAX_LENGTH) return EFBIG;
    // With 60 bytes left the capacity is 61, so after the 60 are in, the next read still has room
    // and can answer 0 without another allocation.
    capacity = static_cast<size_t>(left) + 1;
  }
  for (;;) {
    // A full buffer must grow before the read: a read of 0 bytes would answer 0 and pass for the
    // end of the input.
    if (bytes.data == nullptr || bytes.size == capacity) {
      if (bytes.data != nullptr) {
        // Doubling stops at one byte over the limit, just enough for the check after the read to
        // notice an input that is too long.
        capacity = capacity <= TOOL_MAX_LENGTH / 2 ? capacity * 2 : TOOL_MAX_LENGTH + 1;
      }
      auto* grown = static_cast<uint8_t*>(realloc(bytes.data.get(), capacity));
      // The release below must wait until realloc has succeeded. By then the old pointer is no
      // longer valid, and reset would free it a second time.
      if (grown == nullptr) return ENOMEM;  // the old block is still owned and freed
      (void)bytes.data.release();
      bytes.data.reset(grown);
    }
    const ssize_t n = read(fd, bytes.data.get() + bytes.size, capacity - bytes.size);
    if (n > 0) {
      bytes.size += static_cast<size_t>(n);
      if (bytes.size > TOOL_MAX_LENGTH) return EFBIG;
    } else if (n == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

const char* tool_read_error(int error) {
  if (error == EFBIG) return "it is longer than 2147483647 bytes, the most one library call takes";
  return strerror(error);
}

int tool_write_whole(int fd, const uint8_t* bytes, size_t size) {
  // Cleared so that an old error is not blamed for this write. A short write that leaves errno at
  // 0 is still reported, as EIO.
  errno = 0;
  if (vellora::file_io::write_full(fd, bytes, size) == size) return 0;
  return errno != 0 ? errno : EIO;
}

ToolCount tool_bytes(long long count) {
  ToolCount out{};
  // The longest text, for the lowest 64-bit number, takes 27 characters with its NUL, so it fits.
  snprintf(out.text, sizeof out.text, "%lld byte%s", count, count == 1 ? "" : "s");
  return out;
}
