/*
 * Turns the argument words into a Parsed: which of the command's options were given, their values,
 * and the operands in order. parse resets the result, then walks the words with a Cursor, whose
 * index take_long and take_shorts move on when a value is the next word. The first help or error
 * ends the walk; check_operands runs only when there was none. given and values share the indexes
 * of command.options. Values and operands point into the arguments, which must outlive the Parsed.
 */
#include "tools/cli/parse.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "tools/cli/format.h"

namespace vellora::tool {
namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

// What is wrong with the command line, kept for the caller to say.
Parse wrong(Parsed& parsed, const char* format, ...) __attribute__((format(printf, 2, 3)));

Parse wrong(Parsed& parsed, const char* format, ...) {
  va_list args;
  va_start(args, format);
  parsed.error.clear();
  append_formatted(parsed.error, format, args);
  va_end(args);
  return Parse::wrong;
}

size_t index_of(const Command& command, const Option& option) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    // By address, not by name: the caller must pass the very constant the table points to, not a
    // copy of it.
    if (command.options[i] == &option) return i;
  }
  return kNotFound;
}

size_t find_long(const Command& command, std::string_view name) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (name == command.options[i]->long_name) return i;
  }
  return kNotFound;
}

size_t find_short(const Command& command, char name) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (command.options[i]->short_name == name) return i;
  }
  return kNotFound;
}

// Edits from one name to the other: a byte put in, left out or changed,
// or two neighbours swapped, each one edit.
size_t edits(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t changed = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + changed});
      // Looks two back in both names for a swapped pair, so that "--form" is one edit from
      // "--from"; as two changed bytes it would be two.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The long option a mistyped name most likely meant.
const char* meant_option(const Command& command, std::string_view name) {
  std::vector<const char*> names{kHelpOption.long_name};
  for (const Option* option : command.options) names.push_back(option->long_name);
  return meant(name, names);
}

// "--from needs a value", with the choices when there are few.
Parse needs_value(Parsed& parsed, const char* shown, const Option& option) {
  if (option.choices == nullptr) return wrong(parsed, "%s needs a value", shown);
  const std::string_view choices = option.choices;
  // Choices are split by spaces, and the last is set off with "or": "man bash" is said as "man or
  // bash".
  const size_t last_space = choices.rfind(' ');
  return wrong(parsed, "%s needs a value: %.*s or %s", shown, static_cast<int>(last_space),
               choices.data(), option.choices + last_space + 1);
}

// Where the parser is in the arguments.
struct Cursor {
  const Command& command;
  std::span<const char* const> args;
  Parsed& parsed;
  size_t i;
};

// "--name", "--name=value" or "--name value".
Parse take_long(Cursor& at) {
  const char* arg = at.args[at.i];
  const std::string_view text = arg;
  if (text == "--help") return Parse::help;
  const size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const size_t index = find_long(at.command, name);
  if (index == kNotFound) {
    const char* guess = meant_option(at.command, name);
    return wrong(at.parsed, "unknown option '%.*s'%s%s%s", static_cast<int>(name.size()),
                 name.data(), guess != nullptr ? " (did you mean " : "",
                 guess != nullptr ? guess : "", guess != nullptr ? "?)" : "");
  }
  const Option& option = *at.command.options[index];
  if (option.value_name == nullptr && equals != std::string_view::npos) {
    return wrong(at.parsed, "%s takes no value", option.long_name);
  }
  if (option.value_name != nullptr) {
    if (equals != std::string_view::npos) {
      at.parsed.values[index] = arg + equals + 1;
    } else if (at.i + 1 < at.args.size()) {
      // Takes the next word whatever it is, even "--" or one that starts with '-'. The loop in
      // parse then goes on after it.
      at.parsed.values[index] = at.args[++at.i];
    } else {
      return needs_value(at.parsed, option.long_name, option);
    }
  }
  at.parsed.given[index] = true;
  return Parse::parsed;
}

// Short options, bundled: flags one after another, and an option with a
// value last, its value the rest of the word or else the next word.
Parse take_shorts(Cursor& at) {
  const char* arg = at.args[at.i];
  for (size_t j = 1; arg[j] != '\0'; ++j) {
    const size_t index = find_short(at.command, arg[j]);
    if (index == kNotFound) {
      // Looked at only after the table, so an option of the command's own with this letter would
      // come first.
      if (arg[j] == kHelpOption.short_name) return Parse::help;
      return wrong(at.parsed, "unknown option '-%c'", arg[j]);
    }
    const Option& option = *at.command.options[index];
    at.parsed.given[index] = true;
    if (option.value_name == nullptr) continue;
    // With -b a flag and -f taking a value, "-bfGBK" gives -f the rest of the word, GBK, and "-bf
    // GBK" gives it the next word. Either way the bundle ends here, or the value's letters would
    // be read as options.
    if (arg[j + 1] != '\0') {
      at.parsed.values[index] = arg + j + 1;
    } else if (at.i + 1 < at.args.size()) {
      at.parsed.values[index] = at.args[++at.i];
    } else {
      char shown[48];
      snprintf(shown, sizeof shown, "-%c (%s)", arg[j], option.long_name);
      return needs_value(at.parsed, shown, option);
    }
    break;
  }
  return Parse::parsed;
}

Parse check_operands(const Command& command, Parsed& parsed) {
  const Operands& want = command.operands;
  const auto count = static_cast<int>(parsed.operands.size());
  if (count < want.min) return wrong(parsed, "no %s given", want.name);
  if (want.max >= 0 && count > want.max) {
    // A command takes one operand at most, where it takes a limited number.
    return wrong(parsed, "one %s %s ('%s' is a second)", want.name,
                 want.min == 1 ? "only" : "at most", parsed.operands[static_cast<size_t>(want.max)]);
  }
  return Parse::parsed;
}

}  // namespace

const char* meant(std::string_view name, std::span<const char* const> names) {
  // For a name of nothing but dashes find_first_not_of answers npos; min turns that into the size,
  // so the subtraction below gives 0.
  const size_t dashes = std::min(name.find_first_not_of('-'), name.size());
  const char* started = nullptr;
  size_t starts = 0;
  const char* nearest = nullptr;
  // One edit is allowed for every three letters after the dashes, and at least one: "--form" has 4
  // and may be 1 off, "--chraset" has 7 and may be 2 off. The 1 added at the end makes the limit
  // exclusive for the test in the loop.
  size_t nearest_edits = std::max<size_t>(1, (name.size() - dashes) / 3) + 1;
  for (const char* each : names) {
    const std::string_view candidate = each;
    if (candidate.substr(0, name.size()) == name) {
      started = each;
      ++starts;
    }
    // Strictly less, so the first of several equally near names is kept.
    if (const size_t count = edits(name, candidate); count < nearest_edits) {
      nearest = each;
      nearest_edits = count;
    }
  }
  // A name that alone starts with what was typed wins over a nearer spelling. With none or several
  // such names the nearest counts, and that is null when nothing is within the limit.
  return starts == 1 ? started : nearest;
}

bool Parsed::has(const Option& option) const {
  const size_t index = index_of(*command, option);
  // Asking for an option outside the command's table is a mistake in the code, not on the command
  // line, so it stops the program and does not pass for "not given".
  if (index == kNotFound) {
    fprintf(stderr, "vellora: internal error: %s has no option %s\n",
            command->name != nullptr ? command->name : "vellora", option.long_name);
    abort();
  }
  return given[index];
}

const char* Parsed::value(const Option& option) const {
  // Null for an option that was not given, and for a flag even when it was; has tells those two
  // apart.
  return has(option) ? values[index_of(*command, option)] : nullptr;
}

Parse parse(const Command& command, std::span<const char* const> args, Parsed& parsed) {
  parsed.command = &command;
  parsed.given.assign(command.options.size(), false);
  parsed.values.assign(command.options.size(), nullptr);
  parsed.operands.clear();
  parsed.error.clear();
  // The tool's own options come before the command's name; the rest is the
  // command's.
  const bool options_first = command.name == nullptr;
  bool options_ended = false;
  Cursor at{command, args, parsed, 0};
  for (; at.i < args.size(); ++at.i) {
    const std::string_view arg = args[at.i];
    // A lone "-" and an empty word are operands too.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(args[at.i]);
      // For the tool itself the first operand is a command's name, and every word after it is kept
      // as it is: in "vellora NAME -b" the -b becomes an operand here, not an option of the tool.
      options_ended = options_ended || options_first;
      continue;
    }
    if (arg == "--") {
      // The "--" itself is dropped; a second one would be kept as an operand, by the branch above.
      options_ended = true;
      continue;
    }
    const Parse taken = arg[1] == '-' ? take_long(at) : take_shorts(at);
    if (taken != Parse::parsed) return taken;
  }
  return check_operands(command, parsed);
}

}  // namespace vellora::tool
