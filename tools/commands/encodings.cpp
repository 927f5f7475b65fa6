/*
 * Goes through the table of named charsets to pin iconv conversions, to print --list and to build
 * the completion words. Pinned conversions collect in one process-wide list without a lock, so
 * pinning must be over before jobs start on other threads.
 */
#include "tools/commands/encodings.h"

#include <vector>

#include "tools/judge/charsets.h"
#include "tools/judge/transcode.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

// Closed when the process ends, after every job.
struct Kept {
  std::vector<Conversion> conversions;
  ~Kept() {
    for (Conversion& conversion : conversions) close_conversion(conversion);
  }
};

Kept g_kept;

void keep(const char* from, const char* to) {
  Conversion conversion{};
  Unknown unknown{};
  // A charset this system's iconv lacks is passed over in silence; a later use of it has to report
  // that itself.
  if (open_conversion(conversion, from, to, false, unknown)) g_kept.conversions.push_back(conversion);
}

// Whether this system's iconv reads the charset (glibc's has no HZ).
bool iconv_reads(const char* charset) {
  Conversion conversion{};
  Unknown unknown{};
  if (!open_conversion(conversion, charset, "UTF-8", false, unknown)) return false;
  close_conversion(conversion);
  return true;
}

}  // namespace

void keep_conversions_loaded(const char* to, const char* also) {
  for (const Charset* charset : named_charsets()) keep(charset->charset, to);
  if (also != nullptr) keep(also, to);
}

int list_encodings(const Command& command, const Parsed& parsed) {
  if (!parsed.operands.empty()) return usage_error(command, "--list takes no FILE");
  print(Say{command}, "%-11s %-5s %-11s %s\n", "NAME", "CODE", "ICONV", "JAVA");
  for (const Charset* charset : named_charsets()) {
    // A code of 0 marks a charset without a library type code, shown as a dash.
    const std::string code = charset->code != 0 ? std::to_string(charset->code) : "-";
    print(Say{command}, "%-11s %-5s %-11s %s\n", charset->name, code.c_str(),
          iconv_reads(charset->charset) ? charset->charset : "-",
          charset->java != nullptr ? charset->java : "-");
  }
  return kExitOk;
}

std::string encoding_words() {
  std::string words;
  for (const Charset* charset : named_charsets()) {
    for (const char* name : {charset->name, charset->charset}) {
      // The spaces on both sides make this a match of whole names: " BIG5 " is not found inside "
      // BIG5-HKSCS ". It skips a charset whose two names are the same.
      if (words.find(std::string(" ") + name + " ") != std::string::npos) continue;
      if (words.empty()) words += ' ';
      words += name;
      words += ' ';
    }
  }
  // Cuts the outer spaces: " GBK UTF-8 " has 11 characters, and the 9 from index 1 are "GBK
  // UTF-8". This relies on the table naming at least one charset.
  return words.substr(1, words.size() - 2);
}

}  // namespace vellora::tool
