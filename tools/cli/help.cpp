// --help: a command's usage line, description, options and exit statuses.
#include <string>

#include "tools/cli/docs.h"
#include "tools/cli/text.h"

namespace vellora::tool {
namespace {

constexpr size_t kOptionColumn = 24;  // where an option's words start

void print_description(FILE* out, std::string_view text) {
  bool first = true;
  for (const Paragraph& paragraph : paragraphs_of(text)) {
    // The blank line goes between paragraphs and not after the last, since print_help starts each
    // later section with one of its own.
    if (!first) fputc('\n', out);
    first = false;
    if (paragraph.literal) {
      for (std::string_view line : paragraph.lines) {
        fwrite(line.data(), 1, line.size(), out);
        fputc('\n', out);
      }
    } else {
      // The lines of a plain paragraph are joined by single spaces first, so that the line breaks
      // in the table's text do not show in the help.
      std::string words;
      for (std::string_view line : paragraph.lines) {
        if (!words.empty()) words += ' ';
        words += line;
      }
      fill(out, words, 0, 0);
    }
  }
}

// "-b, --brief", "    --deep", "-f, --from ENC".
std::string option_label(const Option& option) {
  std::string label;
  if (option.short_name != 0) {
    label += '-';
    label += option.short_name;
    label += ", ";
  } else {
    // As wide as "-b, ", so that the long names stand below each other.
    label += "    ";
  }
  label += option.long_name;
  if (option.value_name != nullptr) {
    label += ' ';
    label += option.value_name;
  }
  return label;
}

void print_option(FILE* out, const Option& option) {
  const std::string label = "  " + option_label(option);
  fputs(label.c_str(), out);
  size_t column = label.size();
  // At least two spaces must part the label from its words. "  -b, --brief" is 13 characters and
  // gets 11 more; a label of 23 or more has a line to itself, and the words start on the next
  // after 24 spaces. This also keeps the unsigned subtraction below from wrapping.
  if (column + 2 > kOptionColumn) {
    fputc('\n', out);
    column = 0;
  }
  fprintf(out, "%*s", static_cast<int>(kOptionColumn - column), "");
  fill(out, option.help, kOptionColumn, kOptionColumn);
}

void print_commands(FILE* out, const Commands& commands) {
  fputs("\nCommands:\n", out);
  for (const Command* each : commands.each) {
    // Two spaces, eight for the name and one more make the 11 given to fill; a name longer than
    // eight would make that count wrong.
    fprintf(out, "  %-8s ", each->name);
    fill(out, each->summary, 11, 11);
  }
}

}  // namespace

void print_help(const Commands& commands, const Command& command, FILE* out) {
  if (command.name == nullptr) {
    fprintf(out, "Usage: vellora %s\n\n", command.synopsis);
  } else {
    fprintf(out, "Usage: vellora %s %s\n\n", command.name, command.synopsis);
  }
  print_description(out, command.description);
  if (command.name == nullptr) print_commands(out, commands);
  fputs("\nOptions:\n", out);
  for (const Option* option : command.options) print_option(out, *option);
  print_option(out, kHelpOption);
  fputs("\nExit status:\n", out);
  for (const Exit& exit : command.exits) {
    // Two spaces, one digit and two spaces: the 5 given to fill holds for statuses of one digit.
    fprintf(out, "  %d  ", exit.status);
    fill(out, exit.meaning, 5, 5);
  }
  if (command.examples.empty()) return;
  fputs("\nExamples:\n", out);
  for (const Example& example : command.examples) {
    fprintf(out, "  %s\n      ", example.line);
    fill(out, example.meaning, 6, 6);
  }
}

}  // namespace vellora::tool
