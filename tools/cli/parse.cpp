#include "tools/cli/parse.h"

#include <stdio.h>
#include <stdlib.h>

#include <string_view>

#include "tools/cli/say.h"

namespace vellora::tool {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

size_t index_of(const Command& command, const Option& option) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (command.options[i] == &option) return i;
  }
  return kNone;
}

size_t find_long(const Command& command, std::string_view name) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (name == command.options[i]->long_name) return i;
  }
  return kNone;
}

size_t find_short(const Command& command, char name) {
  for (size_t i = 0; i < command.options.size(); ++i) {
    if (command.options[i]->short_name == name) return i;
  }
  return kNone;
}

// "--from needs a value", with the choices when there are few.
void say_needs_value(const Command& command, const char* shown, const Option& option) {
  if (option.choices == nullptr) {
    usage_error(command, "%s needs a value", shown);
    return;
  }
  const std::string_view choices = option.choices;
  const size_t last_space = choices.rfind(' ');
  usage_error(command, "%s needs a value: %.*s or %s", shown, static_cast<int>(last_space),
              choices.data(), option.choices + last_space + 1);
}

// The walk over the arguments, one at a time.
struct Walk {
  const Command& command;
  std::span<const char* const> args;
  Parsed& parsed;
  size_t i;
};

// "--name", "--name=value" or "--name value".
Outcome take_long(Walk& walk) {
  const char* arg = walk.args[walk.i];
  const std::string_view text = arg;
  if (text == "--help") return Outcome::help;
  const size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  const size_t index = find_long(walk.command, name);
  if (index == kNone) {
    usage_error(walk.command, "unknown option '%.*s'", static_cast<int>(name.size()), name.data());
    return Outcome::usage_error;
  }
  const Option& option = *walk.command.options[index];
  if (option.value_name == nullptr && equals != std::string_view::npos) {
    usage_error(walk.command, "%s takes no value", option.long_name);
    return Outcome::usage_error;
  }
  if (option.value_name != nullptr) {
    if (equals != std::string_view::npos) {
      walk.parsed.values[index] = arg + equals + 1;
    } else if (walk.i + 1 < walk.args.size()) {
      walk.parsed.values[index] = walk.args[++walk.i];
    } else {
      say_needs_value(walk.command, option.long_name, option);
      return Outcome::usage_error;
    }
  }
  walk.parsed.given[index] = true;
  return Outcome::parsed;
}

// Short options, bundled: flags one after another, and an option with a
// value last, its value the rest of the word or else the next word.
Outcome take_shorts(Walk& walk) {
  const char* arg = walk.args[walk.i];
  for (size_t j = 1; arg[j] != '\0'; ++j) {
    const size_t index = find_short(walk.command, arg[j]);
    if (index == kNone) {
      if (arg[j] == kHelpOption.short_name) return Outcome::help;
      usage_error(walk.command, "unknown option '-%c'", arg[j]);
      return Outcome::usage_error;
    }
    const Option& option = *walk.command.options[index];
    walk.parsed.given[index] = true;
    if (option.value_name == nullptr) continue;
    if (arg[j + 1] != '\0') {
      walk.parsed.values[index] = arg + j + 1;
    } else if (walk.i + 1 < walk.args.size()) {
      walk.parsed.values[index] = walk.args[++walk.i];
    } else {
      char shown[48];
      snprintf(shown, sizeof shown, "-%c (%s)", arg[j], option.long_name);
      say_needs_value(walk.command, shown, option);
      return Outcome::usage_error;
    }
    break;
  }
  return Outcome::parsed;
}

Outcome check_operands(const Command& command, const Parsed& parsed) {
  const Operands& want = command.operands;
  const auto count = static_cast<int>(parsed.operands.size());
  if (count < want.min) {
    usage_error(command, "no %s given", want.name);
    return Outcome::usage_error;
  }
  if (want.max >= 0 && count > want.max) {
    // A command takes one operand at most, where it takes a limited number.
    usage_error(command, "one %s %s ('%s' is a second)", want.name,
                want.min == 1 ? "only" : "at most", parsed.operands[static_cast<size_t>(want.max)]);
    return Outcome::usage_error;
  }
  return Outcome::parsed;
}

}  // namespace

bool Parsed::has(const Option& option) const {
  const size_t index = index_of(*command, option);
  if (index == kNone) {
    fprintf(stderr, "vellora: internal error: %s has no option %s\n",
            command->name != nullptr ? command->name : "vellora", option.long_name);
    abort();
  }
  return given[index];
}

const char* Parsed::value(const Option& option) const {
  return has(option) ? values[index_of(*command, option)] : nullptr;
}

Outcome parse(const Command& command, std::span<const char* const> args, Parsed& parsed) {
  parsed.command = &command;
  parsed.given.assign(command.options.size(), false);
  parsed.values.assign(command.options.size(), nullptr);
  parsed.operands.clear();
  // The tool's own options come before the command's name; the rest is the
  // command's.
  const bool options_first = command.name == nullptr;
  bool options_ended = false;
  Walk walk{command, args, parsed, 0};
  for (; walk.i < args.size(); ++walk.i) {
    const std::string_view arg = args[walk.i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(args[walk.i]);
      options_ended = options_ended || options_first;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const Outcome outcome = arg[1] == '-' ? take_long(walk) : take_shorts(walk);
    if (outcome != Outcome::parsed) return outcome;
  }
  return check_operands(command, parsed);
}

}  // namespace vellora::tool
