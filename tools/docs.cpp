/*
 * Turns the command table into three kinds of text: --help output, a roff manual page and a bash
 * completion script. Help and manual share blocks_of, which splits a description into filled and
 * literal blocks; print_description then wraps the words itself, while roff_description leaves the
 * filling to roff. The completion script is written as fixed bash text with case arms generated
 * between its pieces, so the order of the writes is the order of the script. The write functions
 * return nothing and do not check the stream, so a caller that cares about write errors has to
 * look at it.
 */
#include "tools/docs.h"

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kWidth = 79;         // help lines end before this column
constexpr size_t kOptionColumn = 24;  // where an option's words start in help

// A run of a description: words to fill, or lines to keep as they are.
struct Block {
  // The lines are views into the description, so a Block must not outlive the text it was made
  // from.
  bool literal;
  std::vector<std::string_view> lines;
};

// Blank lines split paragraphs; within one, lines that start with two
// spaces are literal and the others are words to fill.
std::vector<Block> blocks_of(std::string_view text) {
  // For "One\ntwo\n\n  GBK 1\nthree" this gives three blocks: One and two to fill, the literal GBK
  // line, and three to fill. A change of kind starts a new block even without a blank line.
  std::vector<Block> blocks;
  bool after_blank = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final newline, find gives npos and the rest of the text is the last line; end + 1
    // would wrap round to 0 and repeat it for ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) {
      after_blank = true;
      continue;
    }
    const bool literal = line.starts_with("  ");
    if (after_blank || blocks.empty() || blocks.back().literal != literal) {
      blocks.push_back({literal, {}});
    }
    blocks.back().lines.push_back(line);
    after_blank = false;
  }
  return blocks;
}

// Fills words into lines of at most kWidth columns, every line but the first
// indented to indent; the first continues from column (already written).
void fill(FILE* out, std::string_view words, size_t indent, size_t column) {
  // A column past the indent means the line already has words, so the next one needs a space.
  // Callers that have just padded to the indent pass the two as equal and get no space.
  bool line_has_words = column > indent;
  while (!words.empty()) {
    const size_t start = words.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    words.remove_prefix(start);
    const size_t end = words.find_first_of(" \n");
    const std::string_view word = words.substr(0, end);
    words = end == std::string_view::npos ? std::string_view() : words.substr(end);
    // The 1 is for the space. At column 70 a word of 8 ends at 79 and stays; a word of 9 would end
    // at 80 and moves down. A word too long for any line is written whole, since a line without
    // words is never broken.
    if (line_has_words && column + 1 + word.size() > kWidth) {
      fprintf(out, "\n%*s", static_cast<int>(indent), "");
      column = indent;
      line_has_words = false;
    }
    if (line_has_words) {
      fputc(' ', out);
      ++column;
    }
    fwrite(word.data(), 1, word.size(), out);
    column += word.size();
    line_has_words = true;
  }
  fputc('\n', out);
}

// Puts one blank line between blocks, also where the source only changed from filled to literal
// without one.
void print_description(FILE* out, std::string_view text) {
  bool first = true;
  for (const Block& block : blocks_of(text)) {
    if (!first) fputc('\n', out);
    first = false;
    if (block.literal) {
      for (std::string_view line : block.lines) {
        fwrite(line.data(), 1, line.size(), out);
        fputc('\n', out);
      }
    } else {
      std::string words;
      for (std::string_view line : block.lines) {
        if (!words.empty()) words += ' ';
        words += line;
      }
      fill(out, words, 0, 0);
    }
  }
}

// "-b, --brief", "    --deep", "-f, --from ENC".
std::string option_label(const ToolOptionSpec& option) {
  std::string label;
  if (option.short_name != 0) {
    label += '-';
    label += option.short_name;
    label += ", ";
  } else {
    // Four spaces stand in for "-x, ", so long names line up with or without a short one.
    label += "    ";
  }
  label += option.long_name;
  if (option.value_name != nullptr) {
    label += ' ';
    label += option.value_name;
  }
  return label;
}

void print_option(FILE* out, const ToolOptionSpec& option) {
  const std::string label = "  " + option_label(option);
  fputs(label.c_str(), out);
  size_t column = label.size();
  // Keeps at least two spaces before the help text. "  -f, --from ENC" ends at column 16 and is
  // padded by 8; a label past column 22 gets a line of its own. This also keeps the unsigned
  // subtraction below from wrapping.
  if (column + 2 > kOptionColumn) {
    fputc('\n', out);
    column = 0;
  }
  fprintf(out, "%*s", static_cast<int>(kOptionColumn - column), "");
  fill(out, option.help, kOptionColumn, kOptionColumn);
}

void print_exits(FILE* out, const ToolCommand& command) {
  fputs("\nExit status:\n", out);
  for (const ToolExitSpec& exit : command.exits) {
    fprintf(out, "  %d  ", exit.status);
    // Column 5 is two spaces, a one-digit status and two spaces; a longer status would throw the
    // alignment off.
    fill(out, exit.meaning, 5, 5);
  }
}

// --- roff -----------------------------------------------------------------

// Text as roff reads it literally: backslashes and hyphens escaped, and a
// line that would start with a control character guarded.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    // The guard \& has no width and goes before the character, so roff no longer sees a request.
    // It is needed at the start of the text and after each newline: "a\n.b" becomes "a\n\&.b".
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A plain hyphen may be set as a typographic one; \- keeps option names as they are typed.
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

void roff_description(FILE* out, std::string_view text) {
  for (const Block& block : blocks_of(text)) {
    if (block.literal) {
      fputs(".PP\n.RS 2\n.nf\n", out);
      for (std::string_view line : block.lines) {
        // Literal lines start with two spaces, as blocks_of ensures, so substr(2) stays in range;
        // .RS 2 puts the indent back. The strip comes before the escaping, so a dot behind those
        // spaces is still guarded.
        fprintf(out, "%s\n", roff(line.substr(2)).c_str());
      }
      fputs(".fi\n.RE\n", out);
    } else {
      fputs(".PP\n", out);
      for (std::string_view line : block.lines) fprintf(out, "%s\n", roff(line).c_str());
    }
  }
}

void roff_option(FILE* out, const ToolOptionSpec& option) {
  // .TP takes the whole next input line as its tag, so the short name, long name and value must go
  // out without a newline between them.
  fputs(".TP\n", out);
  if (option.short_name != 0) fprintf(out, "\\fB\\-%c\\fR, ", option.short_name);
  fprintf(out, "\\fB%s\\fR", roff(option.long_name).c_str());
  if (option.value_name != nullptr) fprintf(out, " \\fI%s\\fR", roff(option.value_name).c_str());
  fprintf(out, "\n%s\n", roff(option.help).c_str());
}

void roff_exits(FILE* out, const ToolCommand& command) {
  for (const ToolExitSpec& exit : command.exits) {
    fprintf(out, ".TP\n.B %d\n%s\n", exit.status, roff(exit.meaning).c_str());
  }
}

// --- bash -----------------------------------------------------------------

const char* kEncodings = "GBK UTF-8 UTF-16LE UTF-16BE BIG5";
const char* kKinds = "man bash";

// The help option is not in command.options and is added by hand. That also means the list is
// never empty, so the last space can be popped.
std::string words_of_options(const ToolCommand& command) {
  std::string words;
  auto add = [&words](const ToolOptionSpec& option) {
    if (option.short_name != 0) {
      words += '-';
      words += option.short_name;
      words += ' ';
    }
    words += option.long_name;
    words += ' ';
  };
  for (const ToolOptionSpec& option : command.options) add(option);
  add(TOOL_HELP_OPTION);
  words.pop_back();
  return words;
}

// The case arms that complete an option's value, by what the value is.
void bash_value_arms(FILE* out, const ToolCommand& command, const char* indent) {
  // One arm gathers the options whose values are of the same kind, such as "-f|--from) ...". Each
  // arm returns, so the general completion of options and operands after the case is not reached.
  for (const ToolValue kind : {ToolValue::encoding, ToolValue::kind, ToolValue::number,
                               ToolValue::file}) {
    std::string names;
    for (const ToolOptionSpec& option : command.options) {
      if (option.value_name == nullptr || option.value != kind) continue;
      if (!names.empty()) names += '|';
      if (option.short_name != 0) {
        names += '-';
        names += option.short_name;
        names += '|';
      }
      names += option.long_name;
    }
    // An arm with no pattern would be a bash syntax error, so a kind that no option uses is left
    // out.
    if (names.empty()) continue;
    switch (kind) {
      case ToolValue::encoding:
        fprintf(out, "%s%s) _vellora_words \"%s\"; return ;;\n", indent, names.c_str(),
                kEncodings);
        break;
      case ToolValue::kind:
        fprintf(out, "%s%s) _vellora_words \"%s\"; return ;;\n", indent, names.c_str(), kKinds);
        break;
      case ToolValue::file:
        fprintf(out, "%s%s) _vellora_files; return ;;\n", indent, names.c_str());
        break;
      default:
        // For a number there is nothing to offer: the arm returns with COMPREPLY still empty.
        fprintf(out, "%s%s) return ;;\n", indent, names.c_str());
        break;
    }
  }
}

std::string command_names() {
  std::string names;
  for (const ToolCommand* command : tool_commands()) {
    if (!names.empty()) names += ' ';
    names += command->name;
  }
  return names;
}

}  // namespace

void tool_print_help(const ToolCommand& command, FILE* out) {
  // The main command is known by its address, so a copy of TOOL_MAIN would get the help of an
  // ordinary command.
  const bool main = &command == &TOOL_MAIN;
  if (main) {
    fprintf(out, "Usage: vellora %s\n", command.operands);
  } else {
    fprintf(out, "Usage: vellora %s %s\n", command.name, command.operands);
  }
  fputc('\n', out);
  print_description(out, command.description);
  if (main) {
    fputs("\nCommands:\n", out);
    for (const ToolCommand* each : tool_commands()) {
      fprintf(out, "  %-8s ", each->name);
      // Column 11 is two spaces, the name padded to 8 and one space.
      fill(out, each->summary, 11, 11);
    }
  }
  fputs("\nOptions:\n", out);
  for (const ToolOptionSpec& option : command.options) print_option(out, option);
  print_option(out, TOOL_HELP_OPTION);
  print_exits(out, command);
}

void tool_write_manual(FILE* out) {
  fprintf(out,
          ".\\\" The manual page of vellora, made from its option table by\n"
          ".\\\" \"vellora --generate man\"; edit the table in tools/, not this file.\n"
          ".TH VELLORA 1 \"\" \"vellora %s\" \"User Commands\"\n"
          ".SH NAME\nvellora \\- %s\n"
          ".SH SYNOPSIS\n",
          VELLORA_VERSION, roff(TOOL_MAIN.summary).c_str());
  fprintf(out, ".B vellora\n%s\n", roff(TOOL_MAIN.operands).c_str());
  for (const ToolCommand* command : tool_commands()) {
    // .br starts a new line for each command; without it roff would run the synopses together into
    // one paragraph.
    fprintf(out, ".br\n.B vellora %s\n%s\n", command->name, roff(command->operands).c_str());
  }
  fputs(".SH DESCRIPTION\n", out);
  roff_description(out, TOOL_MAIN.description);
  fputs(".SH OPTIONS\nThese come before the command's name.\n", out);
  for (const ToolOptionSpec& option : TOOL_MAIN.options) roff_option(out, option);
  roff_option(out, TOOL_HELP_OPTION);
  fputs(".SH COMMANDS\n", out);
  for (const ToolCommand* command : tool_commands()) {
    // The heading is one quoted argument, so operands must not hold a double quote.
    fprintf(out, ".SS \"vellora %s %s\"\n", command->name, roff(command->operands).c_str());
    roff_description(out, command->description);
    fputs(".PP\nOptions:\n.RS 2\n", out);
    for (const ToolOptionSpec& option : command->options) roff_option(out, option);
    roff_option(out, TOOL_HELP_OPTION);
    fputs(".RE\n.PP\nExit status:\n.RS 2\n", out);
    roff_exits(out, *command);
    fputs(".RE\n", out);
  }
  fputs(".SH \"EXIT STATUS\"\n", out);
  roff_exits(out, TOOL_MAIN);
  fputs(".SH \"SEE ALSO\"\n.BR iconv (1),\n.BR iconv (3)\n", out);
}

void tool_write_bash_completion(FILE* out) {
  // cur and prev are locals of _vellora, but the two helpers can read cur because bash scopes
  // locals dynamically. IFS is a newline while COMPREPLY is filled, so a file name with spaces
  // stays one entry.
  fputs(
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
      "    case ${COMP_WORDS[i]} in\n",
      out);
  // These arms step over an option's value so that it is not taken for the command. For "--name
  // value" i moves one extra word, for "--name=value", which bash splits in three, two. They must
  // come before the "-*" arm, which would match first.
  for (const ToolOptionSpec& option : TOOL_MAIN.options) {
    if (option.value_name == nullptr) continue;
    fprintf(out, "      %s) [[ ${COMP_WORDS[i+1]} == = ]] && ((i++)); ((i++)) ;;\n",
            option.long_name);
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
  // With no command found yet, the script completes the main options and the command names.
  bash_value_arms(out, TOOL_MAIN, "        ");
  fprintf(out,
          "      esac\n"
          "      if [[ $cur == -* ]]; then _vellora_words \"%s\"; else _vellora_words \"%s\"; fi\n"
          "      ;;\n",
          words_of_options(TOOL_MAIN).c_str(), command_names().c_str());
  for (const ToolCommand* command : tool_commands()) {
    fprintf(out, "    %s)\n      case $prev in\n", command->name);
    bash_value_arms(out, *command, "        ");
    fputs("      esac\n", out);
    fprintf(out, "      if [[ $cur == -* ]]; then _vellora_words \"%s\"\n",
            words_of_options(*command).c_str());
    // The bash if opened just above is closed after this switch, so each case may add only an else
    // branch. Other operand kinds add none and get no suggestions.
    switch (command->operand_value) {
      case ToolValue::command:
        fprintf(out, "      else _vellora_words \"%s\"\n", command_names().c_str());
        break;
      case ToolValue::file:
        fputs("      else _vellora_files\n", out);
        break;
      default:
        break;
    }
    fputs("      fi\n      ;;\n", out);
  }
  fputs(
      "  esac\n"
      "}\n"
      "complete -F _vellora vellora\n",
      out);
}
