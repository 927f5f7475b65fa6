/*
 * Reads the start of one input, has it judged, and reports the result as a text line with notes or
 * as one JSON record. detect_file drives it: judge fills a Judged from the thread's buffer, then
 * either print_json, or print_line followed by print_notes, turns it into output. A deep answer
 * takes the place of the library's in text output, while the JSON record carries both.
 * detect_unread reads nothing and goes straight to a failure record.
 */
#include "tools/detect/file.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "detect/txt_detect.h"
#include "tools/cli/escape.h"
#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"
#include "tools/judge/verdict.h"

namespace vellora::tool {
namespace {

// A file read and judged, or why it could not be read.
struct Judged : Verdict {
  bool unread;          // the file could not be read: failure says why
  std::string failure;  // with unread: why, the read's error
};

// The sample buffer as the driver's: zero past the count, for the mark test.
// With --deep the same read goes on to the deep bound. One a thread: with
// -j files are judged side by side.
thread_local uint8_t g_window[kDeepSize];

// The file's start, read as the library's detection reads it, and judged.
Judged judge(const Input& input, const DetectSettings& mode) {
  Judged judged{};
  judged.verdict = {TXT_ENCODE_GBK, false, {}};  // what the library answers for any failure
  const size_t bound = mode.deep ? kDeepSize : TXT_SAMPLE_SIZE;
  // A short read leaves the rest of the buffer untouched, so the sample is cleared before each
  // file. Only the library's sample size is cleared; beyond it the count got, not the content,
  // marks where the file's bytes end.
  memset(g_window, 0, TXT_SAMPLE_SIZE);
  int error = 0;
  const size_t got = read_start(input, g_window, bound, error);
  // Only an error with nothing read counts as unread: a read that fails after some bytes is judged
  // on those bytes. An empty file gives got 0 and error 0 and goes on to be judged.
  if (got == 0 && error != 0) {
    judged.unread = true;
    judged.failure = strerror(error);
    return judged;
  }
  // Assigns the base part alone, so it replaces the GBK default set above and leaves unread and
  // failure as they were.
  static_cast<Verdict&>(judged) =
      verdict_of(g_window, got, more_follows(input, got, bound), mode.deep);
  return judged;
}

// Chooses the spelling for text output only; the JSON record carries both names.
const char* name_of(const Charset& charset, const DetectSettings& mode) {
  return mode.charset_names ? charset.charset : charset.name;
}

// Returned by value so that one print call can hold four texts at once: each temporary lives until
// the end of the full expression, which keeps the pointers into text valid.
struct ScoreText {
  char text[16];
};

// The buffer starts zeroed, so the lone '-' is already terminated. The longest score, -2147483648,
// takes 11 characters and a terminator, within the 16.
ScoreText score_text(int32_t score, bool shown) {
  ScoreText out{};
  if (shown) {
    snprintf(out.text, sizeof out.text, "%d", static_cast<int>(score));
  } else {
    out.text[0] = '-';
  }
  return out;
}

// The path comes last so that its length or spaces shift no other column. With scored false all
// four scores show as '-'.
void print_scores_line(const Say& say, const char* name, const char* code, const char* how, const TxtScores& s,
                       bool scored, const std::string& path) {
  print(say, "%-10s %s %-6s gbk=%-3s utf8=%-3s unicode=%-3s big5=%-3s %s\n", name, code, how,
         score_text(s.gbk, scored).text, score_text(s.utf8, scored).text,
         score_text(s.unicode, scored).text, score_text(s.big5, scored).text, path.c_str());
}

// Branches on the verdict's own deep flag first and on the output style second; brief wins over
// scores when both are set.
void print_line(const Say& say, const Input& input, const Judged& judged, const DetectSettings& mode) {
  const std::string path = shown_path(input.path);
  if (judged.deep) {
    const Deep& a = judged.answer;
    if (mode.brief) {
      print(say, "%s\n", name_of(*a.charset, mode));
    } else if (mode.scores) {
      print_scores_line(say, name_of(*a.charset, mode), "deep", how_name(a.how), a.scores,
                        a.scored, path);
    } else {
      print(say, "%s deep %s\n", name_of(*a.charset, mode), path.c_str());
    }
    return;
  }
  const Charset& charset = charset_of(judged.verdict.type);
  if (mode.brief) {
    print(say, "%s\n", name_of(charset, mode));
  } else if (mode.scores) {
    char code[16];
    snprintf(code, sizeof code, "%d", static_cast<int>(judged.verdict.type));
    // Empty is tested first, because a verdict on no bytes rests on neither a mark nor scores.
    const char* how = judged.count == 0 ? "empty" : judged.verdict.by_mark ? "mark" : "scores";
    print_scores_line(say, name_of(charset, mode), code, how, judged.verdict.scores,
                      judged.count > 0 && !judged.verdict.by_mark, path);
  } else {
    print(say, "%s %d %s\n", name_of(charset, mode), static_cast<int>(judged.verdict.type),
           path.c_str());
  }
}

// The short notes beside a line, on standard error.
void print_notes(const Say& say, const Input& input, const Judged& judged) {
  // Held in a named string for the whole function, because p points into it.
  const std::string path = shown_path(input.path);
  const char* p = path.c_str();
  if (judged.deep) {
    const Deep& a = judged.answer;
    // The tests in this branch are mostly independent, so one file can draw several notes.
    if (a.ascii_only) {
      error(say,
            "%s: weak answer: only ASCII in the first %zu bytes, and the rest was not looked at",
            p, a.read);
    }
    if (a.byte_order) {
      error(say,
            "%s: weak answer: UTF-16 without a byte-order mark, and both byte orders read as "
            "text; little-endian is the default",
            p);
    }
    // With a runner-up the note names both charsets and the margin; without one there is nothing
    // to compare, so it blames the few characters instead.
    if (a.close && a.runner_up != nullptr) {
      error(say, "%s: weak answer: a close call between %s and %s (%d bits apart)", p,
            a.charset->charset, a.runner_up->charset, static_cast<int>(a.margin));
    } else if (a.close) {
      error(say, "%s: weak answer: it reads as %s on a few characters only", p,
            a.charset->charset);
    }
    if (a.unclean) {
      error(say,
            "%s: weak answer: no charset decodes it without an invalid sequence; the one that "
            "reads best before its first bad byte stands",
            p);
    }
    // Compares addresses, so a copy of kUnknown would not match.
    if (a.charset == &kUnknown) {
      error(say, "%s: none of the charsets here reads it as text", p);
    }
    return;
  }
  const Weak& weak = judged.weak;
  if (weak.empty) {
    error(say, "%s is empty: nothing to judge; the library answers 1 (GBK) for it", p);
  }
  if (weak.ascii_only) {
    error(say,
          "%s: weak verdict: only ASCII in the first %u bytes, and the rest was not looked at "
          "(--deep looks further)",
          p, static_cast<unsigned>(TXT_SAMPLE_SIZE));
  }
  if (weak.binary) error(say, "%s: weak verdict: it looks binary, not text", p);
  // Tested before the general non-null case, which would otherwise name kUnknown as if it were a
  // real charset.
  if (weak.other == &kUnknown) {
    error(say,
          "%s: weak verdict: the deeper look reads it as none of its charsets' text (--deep "
          "says more)",
          p);
  } else if (weak.other != nullptr) {
    error(say, "%s: weak verdict: the deeper look reads it as %s (--deep says more)", p,
          weak.other->charset);
  }
  if (weak.byte_order) {
    error(say,
          "%s: weak verdict: UTF-16 without a byte-order mark, %s; the library says "
          "little-endian for both orders (--deep tells them apart)",
          p, weak.big_endian ? "and it reads as big-endian" : "and its byte order is in doubt");
  }
}

// The fixed text is 35 characters and each score at most 11, so the longest result is 79 and a
// terminator, within the 96.
void json_scores(std::string& out, const TxtScores& s) {
  char text[96];
  snprintf(text, sizeof text, "{\"gbk\":%d,\"utf8\":%d,\"unicode\":%d,\"big5\":%d}",
           static_cast<int>(s.gbk), static_cast<int>(s.utf8), static_cast<int>(s.unicode),
           static_cast<int>(s.big5));
  out += text;
}

// Writes the names of the set flags in the order given. With ascii_only and byte_order set and the
// others not, the result is ["ascii_only","byte_order"]; with none set it is [].
void json_flags(std::string& out, std::initializer_list<std::pair<bool, const char*>> flags) {
  out += '[';
  bool first = true;
  for (const auto& [set, name] : flags) {
    if (!set) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    out += name;
    out += '"';
  }
  out += ']';
}

// Appends members without braces, so the caller opens and closes the object. The names go in
// unescaped and must hold no quotes or backslashes. A code of 0 is written as null.
void json_charset(std::string& out, const Charset& charset) {
  out += "\"charset\":\"";
  out += charset.charset;
  out += "\",\"name\":\"";
  out += charset.name;
  out += "\",\"code\":";
  out += charset.code != 0 ? std::to_string(charset.code) : "null";
}

// Every key is written each time, with null where there is no value, so a reader can rely on the
// same shape for each answer.
void json_deep(std::string& out, const Deep& a) {
  out += "{";
  json_charset(out, *a.charset);
  out += ",\"how\":\"";
  out += how_name(a.how);
  out += "\",\"read\":" + std::to_string(a.read) + ",\"skipped\":" + std::to_string(a.skipped);
  out += ",\"scores\":";
  if (a.scored) {
    json_scores(out, a.scores);
  } else {
    out += "null";
  }
  out += ",\"runner_up\":";
  if (a.runner_up != nullptr) {
    out += "\"";
    out += a.runner_up->charset;
    out += "\"";
  } else {
    out += "null";
  }
  // The margin of an answer the decodings decided: over the runner-up, or
  // over no CJK text at all, whichever is the likelier.
  out += ",\"margin\":" + (a.how == How::text ? std::to_string(a.margin) : std::string("null"));
  out += ",\"rejected\":[";
  for (size_t i = 0; i < a.rejected_count; ++i) {
    if (i > 0) out += ',';
    out += "{\"charset\":\"";
    out += a.rejected[i].charset->charset;
    out += "\",\"offset\":" + std::to_string(a.rejected[i].offset) + "}";
  }
  out += "],\"flags\":";
  json_flags(out, {{a.charset == &kEmpty, "empty"},
                   {a.charset == &kBinary, "binary"},
                   {a.charset == &kUnknown, "unknown"},
                   {a.ascii_only, "ascii_only"},
                   {a.byte_order, "byte_order"},
                   {a.close, "close"},
                   {a.unclean, "unclean"}});
  out += '}';
}

// The top-level code, name and charset stay the library's even with a deep answer, which goes
// under its own key. The record is built whole and handed over in one print call, ending in a
// newline, so each record is one line.
void print_json(const Say& say, const std::string& path, const Judged& judged, bool deep_asked) {
  std::string out = "{";
  json_path(out, "path", path);
  const Charset& charset = charset_of(judged.verdict.type);
  out += ",\"code\":" + std::to_string(judged.verdict.type);
  // A file that could not be read gets no line, and its record names no
  // charset: the code is the library's answer to a failure. An empty file
  // is judged, as its line and --scores say: the library's answer, with
  // the flag that says it rests on nothing.
  if (!judged.unread) {
    out += ",\"name\":\"";
    out += charset.name;
    out += "\",\"charset\":\"";
    out += charset.charset;
    out += '"';
  } else {
    out += ",\"name\":null,\"charset\":null";
  }
  out += ",\"how\":\"";
  if (judged.unread) {
    // Each branch closes the string opened above; this one also adds the error member.
    out += "failure\",\"error\":";
    json_string(out, "cannot read: " + judged.failure);
  } else {
    out += judged.count == 0 ? "empty\"" : judged.verdict.by_mark ? "mark\"" : "scores\"";
  }
  out += ",\"sample\":" + std::to_string(judged.count) + ",\"scores\":";
  if (judged.count > 0 && !judged.verdict.by_mark) {
    json_scores(out, judged.verdict.scores);
  } else {
    out += "null";
  }
  out += ",\"flags\":";
  const Weak& w = judged.weak;
  json_flags(out, {{w.empty, "empty"},
                   {w.ascii_only, "ascii_only"},
                   {w.binary, "binary"},
                   {w.byte_order, "byte_order"},
                   {w.other != nullptr, "other_reading"}});
  if (w.other != nullptr) {
    out += ",\"other_reading\":\"";
    out += w.other->charset;
    out += '"';
  }
  if (judged.deep) {
    out += ",\"deep\":";
    json_deep(out, judged.answer);
  } else if (deep_asked) {
    // Deep was asked for but there is no deep answer; null tells that apart from a run without
    // --deep.
    out += ",\"deep\":null";
  }
  out += "}\n";
  // The record goes through "%s" because a path may hold percent signs.
  print(say, "%s", out.c_str());
}

}  // namespace

// The reason for an unread file is said even with json set, and the record follows it.
Detected detect_file(const Say& say, const DetectSettings& settings, Input& input) {
  const Judged judged = judge(input, settings);
  if (judged.unread) {
    say_cannot_read(say, input, judged.failure.c_str());
    if (settings.json) print_json(say, input.path, judged, settings.deep);
    return Detected::unread;
  }
  if (settings.json) {
    print_json(say, input.path, judged, settings.deep);
  } else {
    print_line(say, input, judged, settings);
    print_notes(say, input, judged);
  }
  // The deep answer, when there is one, decides alone whether the result is weak; the library's
  // weak flags are then not consulted.
  return (judged.deep ? is_weak(judged.answer) : judged.weak.any()) ? Detected::weak
                                                                     : Detected::judged;
}

// Prints its record whatever settings.json says, so it is for callers that already know JSON was
// asked for.
void detect_unread(const Say& say, const DetectSettings& settings, const Unreadable& input) {
  Judged judged{};
  judged.verdict = {TXT_ENCODE_GBK, false, {}};  // what the library answers for a failure
  judged.unread = true;
  judged.failure = unreadable(input);
  print_json(say, input.path, judged, settings.deep);
}

}  // namespace vellora::tool
