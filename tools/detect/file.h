// One file's way through vellora detect: its start read as the library's
// detection reads it, judged (judge/verdict.h), and what is said of it on
// its task's Say: the line (or --brief, --scores), the notes on a weak
// verdict, or with --json its record.
#pragma once

#include "tools/run/input.h"
#include "tools/run/say.h"

namespace vellora::tool {

// What the command line asks of every file.
struct DetectSettings {
  bool brief;
  bool charset_names;  // iconv's and Java's names instead of the library's
  bool deep;
  bool json;
  bool scores;
};

// What came of a file: judged, its verdict weak (what --strict refuses),
// or it could not be read (said).
enum class Detected { judged, weak, unread };

// Reads the input's start, judges it and says the verdict.
Detected detect_file(const Say& say, const DetectSettings& settings, Input& input);

// With --json, the record of a file that could not be read (the run says
// why on standard error).
void detect_unread(const Say& say, const DetectSettings& settings, const Unreadable& input);

}  // namespace vellora::tool
