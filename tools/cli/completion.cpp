// The bash completion script: commands, each command's options, and the
// values an option takes.
#include <string>

#include "tools/cli/docs.h"

namespace vellora::tool {
namespace {

// Split by spaces, as compgen -W wants them under the IFS=' ' that _vellora_words sets. Each
// Value::encoding option offers this list; its own choices are not read.
const char* kEncodings = "GBK UTF-8 UTF-16LE UTF-16BE BIG5";

// "-b --brief --charset ... -h --help"
std::string words_of_options(const Command& command) {
  std::string words;
  auto add = [&words](const Option& option) {
    if (option.short_name != 0) {
      words += '-';
      words += option.short_name;
      words += ' ';
    }
    words += option.long_name;
    words += ' ';
  };
  for (const Option* option : command.options) add(*option);
  add(kHelpOption);
  // Drops the space after the last word. The string cannot be empty here, since kHelpOption has
  // just been added.
  words.pop_back();
  return words;
}

// "-f|--from|-t|--to": the options of one kind of value.
std::string names_of(const Command& command, Value kind, const Option* only = nullptr) {
  std::string names;
  for (const Option* option : command.options) {
    if (option->value_name == nullptr || option->value != kind) continue;
    if (only != nullptr && option != only) continue;
    if (!names.empty()) names += '|';
    if (option->short_name != 0) {
      names += '-';
      names += option->short_name;
      names += '|';
    }
    names += option->long_name;
  }
  return names;
}

// The case arms that complete an option's value, by what the value is.
void value_arms(FILE* out, const Command& command, const char* indent) {
  for (const Value kind : {Value::encoding, Value::kind, Value::number, Value::file}) {
    // Options of this kind differ in their choices, so each gets an arm of its own: "man bash"
    // becomes _vellora_words "man bash". One without choices gets no arm, and its value falls
    // through to the test after esac.
    if (kind == Value::kind) {
      for (const Option* option : command.options) {
        if (option->value != kind || option->choices == nullptr) continue;
        fprintf(out, "%s%s) _vellora_words \"%s\"; return ;;\n", indent,
                names_of(command, kind, option).c_str(), option->choices);
      }
      continue;
    }
    const std::string names = names_of(command, kind);
    if (names.empty()) continue;
    if (kind == Value::encoding) {
      fprintf(out, "%s%s) _vellora_words \"%s\"; return ;;\n", indent, names.c_str(), kEncodings);
    } else if (kind == Value::file) {
      fprintf(out, "%s%s) _vellora_files; return ;;\n", indent, names.c_str());
    } else {
      // A number has nothing to offer: the bare return leaves COMPREPLY empty and keeps the words
      // for options and operands further down from being offered as its value.
      fprintf(out, "%s%s) return ;;\n", indent, names.c_str());
    }
  }
}

std::string command_names(const Commands& commands) {
  std::string names;
  for (const Command* command : commands.each) {
    if (!names.empty()) names += ' ';
    names += command->name;
  }
  return names;
}

// Ends inside an open for and case, so tool_arms must be written next: it closes both. Splitting
// compgen's answer at line feeds alone keeps a file name with spaces in one piece. For "--from=G"
// the words are --from, = and G, so prev is taken from two back; right after the '=', cur is the
// '=' itself and is blanked.
constexpr char kHead[] =
    "# bash completion for vellora, made from its option table by\n"
    "# \"vellora --generate bash\"; edit the table in tools/, not this file.\n"
    "_vellora_words() {\n"
    "  local IFS=$'\\n'\n"
    "  COMPREPLY=($(IFS=' '; compgen -W \"$1\" -- \"$cur\"))\n"
    "}\n"
    "_vellora_files() {\n"
    "  local IFS=$'\\n'\n"
    "  compopt -o filenames 2>/dev/null\n"
    "  COMPREPLY=($(compgen -f -- \"$cur\"))\n"
    "}\n"
    "_vellora() {\n"
    "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
    "  COMPREPLY=()\n"
    "  # --name=value: bash splits at the '=', so the option is one word further back.\n"
    "  if [[ $cur == = ]]; then cur=\n"
    "  elif [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}; fi\n"
    "  local i command=\n"
    "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
    "    case ${COMP_WORDS[i]} in\n";

// The tool's own options, which come before the command's name: those with
// a value skip it when the command's name is looked for.
void tool_arms(FILE* out, const Commands& commands) {
  for (const Option* option : commands.tool.options) {
    if (option->value_name == nullptr) continue;
    // Steps i onto the value, and the loop's own i++ moves past it: one step for "--name value",
    // two for "--name = value". These arms must come before the "-*)" arm, as case takes the first
    // match.
    fprintf(out, "      %s) [[ ${COMP_WORDS[i+1]} == = ]] && ((i++)); ((i++)) ;;\n",
            option->long_name);
  }
  fputs(
      "      -*) ;;\n"
      "      *) command=${COMP_WORDS[i]}; break ;;\n"
      "    esac\n"
      "  done\n"
      "  case $command in\n"
      "    '')\n"
      "      case $prev in\n",
      out);
  value_arms(out, commands.tool, "        ");
  fprintf(out,
          "      esac\n"
          "      if [[ $cur == -* ]]; then _vellora_words \"%s\"; else _vellora_words \"%s\"; fi\n"
          "      ;;\n",
          words_of_options(commands.tool).c_str(), command_names(commands).c_str());
}

void command_arm(FILE* out, const Commands& commands, const Command& command) {
  fprintf(out, "    %s)\n      case $prev in\n", command.name);
  value_arms(out, command, "        ");
  fputs("      esac\n", out);
  fprintf(out, "      if [[ $cur == -* ]]; then _vellora_words \"%s\"\n",
          words_of_options(command).c_str());
  // Operands of another kind get no else, so nothing is offered for them unless the word starts
  // with '-'.
  if (command.operands.value == Value::command) {
    fprintf(out, "      else _vellora_words \"%s\"\n", command_names(commands).c_str());
  } else if (command.operands.value == Value::file) {
    fputs("      else _vellora_files\n", out);
  }
  fputs("      fi\n      ;;\n", out);
}

}  // namespace

void write_completion(const Commands& commands, FILE* out) {
  fputs(kHead, out);
  tool_arms(out, commands);
  for (const Command* command : commands.each) command_arm(out, commands, *command);
  // Closes the case on $command that tool_arms opened, and the function that kHead opened.
  fputs(
      "  esac\n"
      "}\n"
      "complete -F _vellora vellora\n",
      out);
}

}  // namespace vellora::tool
