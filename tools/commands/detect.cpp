// vellora detect: the library's judgement of each file's encoding, made on
// the very sample that the app's detection call reads; the tool's notes on
// weak verdicts; and, asked for, the tool's own deeper look.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

#include "detect/txt_detect.h"
#include "tools/cli/escape.h"
#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/commands/encodings.h"
#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"
#include "tools/judge/facts.h"
#include "tools/run/run.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

constexpr Option kBrief = {
    'b', "--brief", nullptr, Value::none,
    "print the encoding's name alone, one line a file (for $(...) in a shell)"};
constexpr Option kCharsetNames = {
    'c', "--charset", nullptr, Value::none,
    "name encodings as iconv and Java do (GBK, UTF-16LE, UTF-8, BIG5, UTF-16BE) instead of by "
    "the library's names (GBK, UNICODE, UTF8, BIG5, UNICODE_BE)"};
constexpr Option kDeepOption = {
    0, "--deep", nullptr, Value::none,
    "the tool's own deeper look instead of the library's verdict (see The deeper look)"};
constexpr Option kJson = {0, "--json", nullptr, Value::none,
                          "one JSON object a file, a line each (see Output for programs)"};
constexpr Option kScores = {
    0, "--scores", nullptr, Value::none,
    "also say how the verdict was reached, and the four scores: NAME N HOW gbk=G utf8=U "
    "unicode=W big5=B FILE. HOW is mark (a byte-order mark decided: no scores, shown as -), "
    "scores (the highest score won; a tie goes to the first of GBK, UTF-16, UTF-8, Big5) or "
    "empty"};
constexpr Option kStrict = {0, "--strict", nullptr, Value::none,
                            "exit with status 3 when a verdict was weak (and no file failed)"};

constexpr const Option* kOptions[] = {&kBrief,  &kCharsetNames, &kDeepOption, &kJobs,
                                      &kJson,   &kList,         &kFollow,     &kRecursive,
                                      &kScores, &kStrict,       &kProgressOption, &kNoProgress};


// What the tool adds to the library's verdict: what the sample gave little
// to judge by. The verdict itself stays the library's.
struct Weak {
  bool empty;
  bool ascii_only;
  bool binary;
  bool byte_order;
  bool big_endian;  // byte_order, and the sample reads as big-endian
  // The deeper look, on the same sample, clearly reads another charset
  // (or none of its own): the one it reads, else null.
  const Charset* other;
  bool any() const { return empty || ascii_only || binary || byte_order || other != nullptr; }
};

struct Judged {
  bool unread;          // the file could not be read: failure says why
  std::string failure;  // why the library's answer is a failure's: "empty", or the read's error
  uint32_t count;       // the library's sample: the first count bytes
  TxtVerdict verdict;
  Weak weak;
  bool deep;
  Deep answer;
};

struct Mode {
  bool brief;
  bool charset_names;
  bool deep;
  bool json;
  bool scores;
  bool strict;
};

// The sample buffer as the driver's: zero past the count, for the mark test.
// With --deep the same read goes on to the deep bound. One a thread: with
// -j files are judged side by side.
thread_local uint8_t g_window[kDeepSize];

// The verdict itself says much of the sample: any verdict but UTF-16 by
// scores means the sample has no zero byte and few control bytes (else the
// UTF-16 score would have been 100), so only a UTF-16 verdict needs the
// sample's bytes counted and read as UTF-16.
Weak weak_of(const uint8_t* sample, uint32_t count, const TxtVerdict& verdict, bool more) {
  Weak weak{};
  if (count == 0) {
    weak.empty = true;
    return weak;
  }
  if (verdict.by_mark) return weak;
  if (verdict.type != TXT_ENCODE_UNICODE) {
    weak.ascii_only = more && first_high(sample, count) == count;
    return weak;
  }
  const Utf16 utf16 = utf16_reading(sample, count);
  weak.binary = looks_binary(facts_of(sample, count), utf16);
  weak.byte_order = utf16.order != Order::little;
  weak.big_endian = utf16.order == Order::big;
  return weak;
}

// The charset a deeper look reads when that is clearly another than the
// library's verdict names (UNKNOWN when it reads none of its own), else
// null. ASCII is UTF-8 too.
const Charset* other_than(const Deep& deep, const Charset& named) {
  if (deep.charset == &kUnknown) return &kUnknown;
  if (is_weak(deep) || deep.charset == &named) return nullptr;
  if (deep.charset == &kAscii && &named == &kUtf8) return nullptr;
  return deep.charset;
}

// The deeper look on the library's own sample, where the verdict is not
// weak already: what other_than says of it.
const Charset* other_reading(const uint8_t* sample, uint32_t count, const TxtVerdict& verdict,
                             bool more) {
  const Charset& named = charset_of(verdict.type);
  // The common case, a GBK or Big5 text that reads as one, costs a decoding
  // of its own charset alone.
  if (!verdict.by_mark && reads_surely_as_chinese(named, sample, count, more)) return nullptr;
  return other_than(deep_judge(sample, count, more), named);
}

Judged judge(const Input& input, const Mode& mode) {
  Judged judged{};
  judged.verdict = {TXT_ENCODE_GBK, false, {}};  // what the library answers for any failure
  if (input.fd < 0) {
    judged.unread = true;
    judged.failure = unreadable(input);
    return judged;
  }
  const size_t bound = mode.deep ? kDeepSize : TXT_SAMPLE_SIZE;
  memset(g_window, 0, TXT_SAMPLE_SIZE);
  int error = 0;
  const size_t got = read_start(input, g_window, bound, error);
  if (got == 0 && error != 0) {
    judged.unread = true;
    judged.failure = strerror(error);
    return judged;
  }
  const bool more = more_follows(input, got, bound);
  judged.count = static_cast<uint32_t>(got < TXT_SAMPLE_SIZE ? got : TXT_SAMPLE_SIZE);
  if (judged.count == 0) {
    judged.failure = "empty";
  } else {
    judged.verdict = txt_judge_sample(g_window, judged.count);
  }
  judged.weak = weak_of(g_window, judged.count, judged.verdict, got > judged.count || more);
  if (!mode.deep && judged.count > 0 && !judged.weak.any()) {
    judged.weak.other = other_reading(g_window, judged.count, judged.verdict, more);
  }
  if (mode.deep) {
    judged.deep = true;
    judged.answer = deep_judge(g_window, got, more);
    // With --deep the flag comes of its answer, which reads the sample and
    // on: the same as without it for a file of 2048 bytes or fewer.
    if (judged.count > 0 && !judged.weak.any()) {
      judged.weak.other = other_than(judged.answer, charset_of(judged.verdict.type));
    }
  }
  return judged;
}

const char* name_of(const Charset& charset, const Mode& mode) {
  return mode.charset_names ? charset.charset : charset.name;
}

struct ScoreText {
  char text[16];
};

ScoreText score_text(int32_t score, bool shown) {
  ScoreText out{};
  if (shown) {
    snprintf(out.text, sizeof out.text, "%d", static_cast<int>(score));
  } else {
    out.text[0] = '-';
  }
  return out;
}

void print_scores_line(const char* name, const char* code, const char* how, const TxtScores& s,
                       bool scored, const std::string& path) {
  print("%-10s %s %-6s gbk=%-3s utf8=%-3s unicode=%-3s big5=%-3s %s\n", name, code, how,
         score_text(s.gbk, scored).text, score_text(s.utf8, scored).text,
         score_text(s.unicode, scored).text, score_text(s.big5, scored).text, path.c_str());
}

void print_line(const Input& input, const Judged& judged, const Mode& mode) {
  const std::string path = shown_path(input.path);
  if (judged.deep) {
    const Deep& a = judged.answer;
    if (mode.brief) {
      print("%s\n", name_of(*a.charset, mode));
    } else if (mode.scores) {
      print_scores_line(name_of(*a.charset, mode), "deep", how_name(a.how), a.scores,
                        a.scored, path);
    } else {
      print("%s deep %s\n", name_of(*a.charset, mode), path.c_str());
    }
    return;
  }
  const Charset& charset = charset_of(judged.verdict.type);
  if (mode.brief) {
    print("%s\n", name_of(charset, mode));
  } else if (mode.scores) {
    char code[16];
    snprintf(code, sizeof code, "%d", static_cast<int>(judged.verdict.type));
    const char* how = judged.count == 0 ? "empty" : judged.verdict.by_mark ? "mark" : "scores";
    print_scores_line(name_of(charset, mode), code, how, judged.verdict.scores,
                      judged.count > 0 && !judged.verdict.by_mark, path);
  } else {
    print("%s %d %s\n", name_of(charset, mode), static_cast<int>(judged.verdict.type),
           path.c_str());
  }
}

// The short notes beside a line, on standard error.
void print_notes(const Command& command, const Input& input, const Judged& judged) {
  const std::string path = shown_path(input.path);
  const char* p = path.c_str();
  if (judged.deep) {
    const Deep& a = judged.answer;
    if (a.ascii_only) {
      error(command,
            "%s: weak answer: only ASCII in the first %zu bytes, and the rest was not looked at",
            p, a.read);
    }
    if (a.byte_order) {
      error(command,
            "%s: weak answer: UTF-16 without a byte-order mark, and both byte orders read as "
            "text; little-endian is the default",
            p);
    }
    if (a.close && a.runner_up != nullptr) {
      error(command, "%s: weak answer: a close call between %s and %s (%d bits apart)", p,
            a.charset->charset, a.runner_up->charset, static_cast<int>(a.margin));
    } else if (a.close) {
      error(command, "%s: weak answer: it reads as %s on a few characters only", p,
            a.charset->charset);
    }
    if (a.unclean) {
      error(command,
            "%s: weak answer: no charset decodes it without an invalid sequence; the one that "
            "reads best before its first bad byte stands",
            p);
    }
    if (a.charset == &kUnknown) {
      error(command, "%s: none of the charsets here reads it as text", p);
    }
    return;
  }
  const Weak& weak = judged.weak;
  if (weak.empty) {
    error(command, "%s is empty: nothing to judge; the library answers 1 (GBK) for it", p);
  }
  if (weak.ascii_only) {
    error(command,
          "%s: weak verdict: only ASCII in the first %u bytes, and the rest was not looked at "
          "(--deep looks further)",
          p, static_cast<unsigned>(TXT_SAMPLE_SIZE));
  }
  if (weak.binary) error(command, "%s: weak verdict: it looks binary, not text", p);
  if (weak.other == &kUnknown) {
    error(command,
          "%s: weak verdict: the deeper look reads it as none of its charsets' text (--deep "
          "says more)",
          p);
  } else if (weak.other != nullptr) {
    error(command, "%s: weak verdict: the deeper look reads it as %s (--deep says more)", p,
          weak.other->charset);
  }
  if (weak.byte_order) {
    error(command,
          "%s: weak verdict: UTF-16 without a byte-order mark, %s; the library says "
          "little-endian for both orders (--deep tells them apart)",
          p, weak.big_endian ? "and it reads as big-endian" : "and its byte order is in doubt");
  }
}

void json_scores(std::string& out, const TxtScores& s) {
  char text[96];
  snprintf(text, sizeof text, "{\"gbk\":%d,\"utf8\":%d,\"unicode\":%d,\"big5\":%d}",
           static_cast<int>(s.gbk), static_cast<int>(s.utf8), static_cast<int>(s.unicode),
           static_cast<int>(s.big5));
  out += text;
}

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

void json_charset(std::string& out, const Charset& charset) {
  out += "\"charset\":\"";
  out += charset.charset;
  out += "\",\"name\":\"";
  out += charset.name;
  out += "\",\"code\":";
  out += charset.code != 0 ? std::to_string(charset.code) : "null";
}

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

void print_json(const Input& input, const Judged& judged, bool deep_asked) {
  std::string out = "{";
  json_path(out, "path", input.path);
  const Charset& charset = charset_of(judged.verdict.type);
  out += ",\"code\":" + std::to_string(judged.verdict.type);
  // A failure's code is the library's answer to it, which names no charset.
  if (judged.failure.empty()) {
    out += ",\"name\":\"";
    out += charset.name;
    out += "\",\"charset\":\"";
    out += charset.charset;
    out += '"';
  } else {
    out += ",\"name\":null,\"charset\":null";
  }
  out += ",\"how\":\"";
  if (!judged.failure.empty()) {
    out += "failure\",\"reason\":";
    json_string(out, judged.unread ? "cannot read: " + judged.failure : judged.failure);
  } else {
    out += judged.verdict.by_mark ? "mark\"" : "scores\"";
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
    out += ",\"deep\":null";
  }
  out += "}\n";
  print("%s", out.c_str());
}

Mode mode_of(const Parsed& parsed) {
  Mode mode{};
  mode.brief = parsed.has(kBrief);
  mode.charset_names = parsed.has(kCharsetNames);
  mode.deep = parsed.has(kDeepOption);
  mode.json = parsed.has(kJson);
  mode.scores = parsed.has(kScores);
  mode.strict = parsed.has(kStrict);
  return mode;
}

int run(const Command& command, const Parsed& parsed) {
  if (parsed.has(kList)) return list_encodings(command, parsed);
  const Mode mode = mode_of(parsed);
  if (int(mode.brief) + int(mode.json) + int(mode.scores) > 1) {
    return usage_error(command, "one of --brief, --json and --scores at most");
  }
  RunSettings run{};
  if (const int status = run_settings_of(command, parsed, run); status != kExitOk) return status;
  if (parsed.has(kJson)) run.progress = Progress::never;
  if (mode.deep) keep_conversions_loaded("UTF-32LE", nullptr);
  std::atomic<bool> weak{false};
  Job job;
  job.quick_files = true;
  job.read = [&](Input& input) {
    const Judged judged = judge(input, mode);
    if (judged.unread) {
      say_cannot_read(command, input, judged.failure.c_str());
      if (mode.json) print_json(input, judged, mode.deep);
      return false;
    }
    if (judged.deep ? is_weak(judged.answer) : judged.weak.any()) weak = true;
    if (mode.json) {
      print_json(input, judged, mode.deep);
    } else {
      print_line(input, judged, mode);
      print_notes(command, input, judged);
    }
    return true;
  };
  if (mode.json) {
    job.unread = [&](const Input& input) { print_json(input, judge(input, mode), mode.deep); };
  }
  const int status = run_inputs(command, parsed.operands, run, job);
  if (status != kExitOk) return status;
  return mode.strict && weak ? kExitWeak : kExitOk;
}

constexpr Exit kExits[] = {
    {0, "every file was judged"},
    {1, "a file could not be read (the others are still judged)"},
    {2, "the command line was wrong"},
    {3, "--strict, and a verdict was weak"},
    {130, "stopped by SIGINT (128 and the signal's number: 143 SIGTERM, 129 SIGHUP)"},
};

constexpr Example kExamples[] = {
    {"vellora detect samples/*.txt", "the library's verdict on each file, as the app gets it"},
    {"vellora detect -bc book.txt", "GBK: the iconv and Java name alone, for $(...)"},
    {"vellora detect --deep -r books/", "the tool's own deeper look at every file under books/, "
                                        "many at a time, in the order of their names"},
    {"vellora detect --json -r books/ | jq -r 'select(.flags != []) | .path'",
     "the files whose verdict is weak"},
};

}  // namespace

constexpr Command kDetect = {
    "detect",
    "[OPTION...] [FILE...]",
    {"FILE", Value::file, 0, -1},
    "judge each file's text encoding",
    R"(Judges each FILE's text encoding with the library's own detection, on the
sample the app's call reads: the file's first 2048 bytes, read once. A
byte-order mark decides at once; otherwise four scorers rate the sample and
the highest score wins. One line a file, the type code's name and number,
then the path:

  GBK 1 book.txt

  GBK 1         GBK (simplified Chinese); charset GBK
  UNICODE 2     UTF-16 little-endian; UTF-16LE
  UTF8 3        UTF-8; UTF-8
  BIG5 4        Big5 (traditional Chinese); BIG5
  UNICODE_BE 5  UTF-16 big-endian, from its mark FE FF only; UTF-16BE

FILE "-" is standard input, and so is no FILE when standard input is not a
terminal. Only what the chosen way needs is read from it (2048 bytes, or
65536 with --deep), so a pipe keeps the rest for whatever reads it next.
A FIFO or a device named (<(cmd), /dev/stdin) is read as a stream, as cat
reads it; -r passes over such files without opening them.

Weak verdicts. The verdict stays the library's, but the tool says when it
rests on little, in a note on standard error after the line (in "flags"
with --json); --strict makes such a verdict exit with status 3:

  empty       the file is empty: nothing to judge (the library answers 1)
  ascii_only  no byte above 0x7F in the sample while the file goes on:
              the rest, where its encoding shows, was not looked at
  binary      the sample looks binary: zero or control bytes that no
              UTF-16 reading makes text of
  byte_order  UTF-16 without a mark whose bytes do not show little-endian:
              the library says little-endian for either order
  other_reading
              the deeper look, on the same 2048 bytes, clearly reads
              another charset (named in other_reading with --json), or
              none of its own (UNKNOWN): a Shift_JIS file the library
              calls GBK, a UTF-32 file it calls UTF-16LE

The deeper look. --deep reads up to 65536 bytes from the start (never the
whole of a big file) to answer what the sample cannot. A byte-order mark
decides; nothing is EMPTY, only ASCII is ASCII. Otherwise each charset that
could have written the bytes decodes them (iconv), UTF-16 in both byte
orders among them whatever the bytes look like, and valid UTF-8 with many
multibyte sequences is UTF-8 (with a few, where it also reads best). Else
each decoding is scored by a statistical model of the language its
charset writes (Chinese, simplified for GBK and traditional for Big5,
Japanese, Korean; UTF-8 and UTF-16 by whichever reads best, other scripts
included): how common each character is in that language and which
characters follow which, fitted on real text. The
decoding that costs the fewest bits wins, if it also costs fewer than its
bytes do as bytes of no CJK text (another script's single-byte charset) and
than as characters drawn at random; else UNKNOWN. The margin is the lead,
in bits, over the likelier of the runner-up and no CJK text at all: the
log2 of a likelihood ratio. Bytes with zeros or controls in them are read
as UTF-32 and UTF-16; BINARY when none reads as text, and text that
decodes is never BINARY. 7-bit text with the escape sequences of
ISO-2022-JP, -KR or -CN, or HZ's ~{ ~}, anywhere in what is read, is read as
that charset. It names GBK, GB18030, BIG5, BIG5-HKSCS, SHIFT_JIS (read as
CP932), EUC-JP, EUC-KR, CP949, UTF-8, UTF-16LE, UTF-16BE, UTF-32LE,
UTF-32BE, ISO-2022-JP, ISO-2022-KR, ISO-2022-CN and HZ-GB-2312, and
UNKNOWN for text that none of them reads as text (Latin-1, a Cyrillic
page): no answer rather than a wrong one. Where Big5's readers part (the
rows C6A1-C8FE, which glibc's BIG5 and BIG5-HKSCS read otherwise than
others do), the answer is a close call between the two.
These answers are the tool's, not the library's (the app still gets the
library's), and the line says so:

  GBK deep book.txt

With --scores the line is NAME deep HOW and the library's scores where
they broke a tie between GBK and Big5; HOW is mark, binary, ascii, empty,
utf8 (valid UTF-8), text (the decodings decided) or unknown. A weak answer
gets a note: only ASCII while the file goes on; UTF-16 whose two byte orders
read alike (little-endian is the default); a close call, a margin under 20
bits (below it, answers of the benchmark were wrong more than one time in a
thousand); nothing that decodes cleanly
(the best reading before its first bad byte stands). EMPTY, BINARY, UNKNOWN
and weak answers make --strict exit with status 3.

Output for programs. --json writes one object a line (JSON Lines) with:

  path     the path (and path_bytes, base64, when it is not UTF-8)
  code     the library's type code, 1 to 5
  name     the library's name: GBK, UNICODE, UTF8, BIG5, UNICODE_BE (null
           for a failure: its code 1 names no charset)
  charset  the iconv and Java name: GBK, UTF-16LE, UTF-8, BIG5, UTF-16BE
           (null for a failure)
  how      mark, scores, or failure with a reason: empty, or why the
           file could not be read (the library answers 1 for both)
  sample   the bytes the library judged, 0 to 2048
  scores   gbk, utf8, unicode and big5, or null when none were made
  flags    the weak-verdict flags above, a list
  other_reading
           with the flag: what the deeper look reads (an iconv name, or
           UNKNOWN)
  deep     with --deep: charset, name, code (null but for the library's
           five), how, read, skipped (leading ASCII bytes passed over),
           scores (or null), runner_up (the best other reading that
           decoded, or null) and margin (the bits the answer leads the
           likelier of it and of no CJK text by, for how text; else
           null), rejected (charsets that did not
           decode, with the offset of their first bad byte) and flags
           (empty, binary, unknown, ascii_only, byte_order, close, unclean)

Paths in lines show a backslash as \\, and a line feed, tab, carriage
return or other control byte as \n, \t, \r or \xHH, so that no name can
split a line.

A FILE that cannot be read gets no line: standard error says "cannot read"
and why (the library would answer 1 for it, which looks like a GBK verdict,
so the tool reads the sample itself). The other files are still judged.)",
    kOptions,
    kExits,
    run,
    kExamples};

}  // namespace vellora::tool
