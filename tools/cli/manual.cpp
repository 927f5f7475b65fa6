// The manual page, vellora(1), in roff with man(7) macros.
#include <string>

#include "tools/cli/docs.h"
#include "tools/cli/text.h"

namespace vellora::tool {
namespace {

// Text as roff reads it literally: backslashes and hyphens escaped, and a
// line that would start with a control character guarded.
std::string roff(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (const char c : text) {
    // Without \& roff would take a line that starts with '.' or a quote as a request and not print
    // it: ".bashrc" becomes "\&.bashrc". The text is taken to begin a line even when the caller
    // prints it further in, where \& shows nothing.
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // \- prints a plain minus, which can be copied into a shell; a bare '-' may be set as a
      // hyphen.
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

void roff_description(FILE* out, std::string_view text) {
  for (const Paragraph& paragraph : paragraphs_of(text)) {
    if (paragraph.literal) {
      // .nf keeps the line breaks, and .RS 2 gives back the two spaces that substr(2) takes off. A
      // literal line must have at least two characters, as substr throws when it starts past the
      // end.
      fputs(".PP\n.RS 2\n.nf\n", out);
      for (std::string_view line : paragraph.lines) {
        fprintf(out, "%s\n", roff(line.substr(2)).c_str());
      }
      fputs(".fi\n.RE\n", out);
    } else {
      fputs(".PP\n", out);
      for (std::string_view line : paragraph.lines) fprintf(out, "%s\n", roff(line).c_str());
    }
  }
}

void roff_option(FILE* out, const Option& option) {
  // .TP takes the next line as the tag and what follows as its indented text, so both names and
  // the value must stay on one line: "\fB\-b\fR, \fB\-\-brief\fR".
  fputs(".TP\n", out);
  if (option.short_name != 0) fprintf(out, "\\fB\\-%c\\fR, ", option.short_name);
  fprintf(out, "\\fB%s\\fR", roff(option.long_name).c_str());
  if (option.value_name != nullptr) fprintf(out, " \\fI%s\\fR", roff(option.value_name).c_str());
  fprintf(out, "\n%s\n", roff(option.help).c_str());
}

void roff_options(FILE* out, const Command& command) {
  for (const Option* option : command.options) roff_option(out, *option);
  roff_option(out, kHelpOption);
}

void roff_exits(FILE* out, const Command& command) {
  for (const Exit& exit : command.exits) {
    fprintf(out, ".TP\n.B %d\n%s\n", exit.status, roff(exit.meaning).c_str());
  }
}

void roff_command(FILE* out, const Command& command) {
  // The heading is one quoted argument, so the synopsis must hold no double quote: roff() leaves
  // quotes as they are.
  fprintf(out, ".SS \"vellora %s %s\"\n", command.name, roff(command.synopsis).c_str());
  roff_description(out, command.description);
  // Each .RS needs its .RE, or everything after it on the page stays indented.
  fputs(".PP\nOptions:\n.RS 2\n", out);
  roff_options(out, command);
  fputs(".RE\n.PP\nExit status:\n.RS 2\n", out);
  roff_exits(out, command);
  fputs(".RE\n", out);
}

}  // namespace

void write_manual(const Commands& commands, FILE* out) {
  const Command& tool = commands.tool;
  // The NAME line has the form "name \- summary" that whatis and apropos read, so the summary must
  // stay on one line.
  fprintf(out,
          ".\\\" The manual page of vellora, made from its option table by\n"
          ".\\\" \"vellora --generate man\"; edit the table in tools/, not this file.\n"
          ".TH VELLORA 1 \"\" \"vellora %s\" \"User Commands\"\n"
          ".SH NAME\nvellora \\- %s\n"
          ".SH SYNOPSIS\n",
          VELLORA_VERSION, roff(tool.summary).c_str());
  fprintf(out, ".B vellora\n%s\n", roff(tool.synopsis).c_str());
  for (const Command* command : commands.each) {
    // .br starts each further usage line; without it roff would run them together as one
    // paragraph.
    fprintf(out, ".br\n.B vellora %s\n%s\n", command->name, roff(command->synopsis).c_str());
  }
  fputs(".SH DESCRIPTION\n", out);
  roff_description(out, tool.description);
  fputs(".SH OPTIONS\nThese come before the command's name.\n", out);
  roff_options(out, tool);
  fputs(".SH COMMANDS\n", out);
  for (const Command* command : commands.each) roff_command(out, *command);
  fputs(".SH \"EXIT STATUS\"\n", out);
  // Only the tool's own statuses go here; those of a command are in its section, from
  // roff_command.
  roff_exits(out, tool);
  fputs(".SH EXAMPLES\n", out);
  for (const Command* command : commands.each) {
    for (const Example& example : command->examples) {
      fprintf(out, ".TP\n\\fB%s\\fR\n%s\n", roff(example.line).c_str(),
              roff(example.meaning).c_str());
    }
  }
  fputs(".SH \"SEE ALSO\"\n.BR iconv (1),\n.BR iconv (3)\n", out);
}

}  // namespace vellora::tool
