// vellora detect: the library's judgement of each file's encoding, made on
// the very sample that the app's detection call reads; the tool's notes on
// weak verdicts; and, asked for, the tool's own deeper look. The options
// and their checks are here; one file's way is detect/file.h.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

#include "detect/txt_detect.h"
#include "tools/cli/parse.h"
#include "tools/commands/commands.h"
#include "tools/commands/encodings.h"
#include "tools/detect/file.h"
#include "tools/judge/transcode.h"
#include "tools/run/run.h"
#include "tools/run/say.h"

namespace vellora::tool {
namespace {

constexpr Option kBrief = {
    'b', "--brief", nullptr, Value::none,
    "print the encoding's name alone, one line a file (for $(...) in a shell)"};
// Changes how an encoding is named and not which one is found, so it goes with any of the output
// forms.
constexpr Option kCharsetNames = {
    'c', "--charset", nullptr, Value::none,
    "name encodings as iconv and Java do (GBK, UTF-16LE, UTF-8, BIG5, UTF-16BE) instead of by "
    "the library's names (GBK, UNICODE, UTF8, BIG5, UNICODE_BE)"};
constexpr Option kDeepOption = {
    0, "--deep", nullptr, Value::none,
    "the tool's own deeper look instead of the library's verdict (see The deeper look)"};
// Beyond the output form, this also turns progress off and gives unreadable files an object of
// their own; run sees to both.
constexpr Option kJson = {0, "--json", nullptr, Value::none,
                          "one JSON object a file, a line each (see Output for programs)"};
constexpr Option kScores = {
    0, "--scores", nullptr, Value::none,
    "also say how the verdict was reached, and the four scores: NAME N HOW gbk=G utf8=U "
    "unicode=W big5=B FILE. HOW is mark (a byte-order mark decided: no scores, shown as -), "
    "scores (the highest score won; a tie goes to the first of GBK, UTF-16, UTF-8, Big5) or "
    "empty"};
// Has no place in DetectSettings, since it changes no line of output: run reads it from the parsed
// options when it picks the exit status.
constexpr Option kStrict = {0, "--strict", nullptr, Value::none,
                            "exit with status 3 when a verdict was weak (and no file failed)"};

// kList comes from encodings.h. An option is accepted by being listed here, but it takes effect
// only where settings_of, run or run_settings_of asks for it.
constexpr const Option* kOptions[] = {&kBrief,  &kCharsetNames, &kDeepOption, &kJobs,
                                      &kJson,   &kList,         &kFollow,     &kRecursive,
                                      &kScores, &kStrict,       &kProgressOption, &kNoProgress};


// Gathers just the options that shape how one file is judged and shown. The jobs share the result
// read-only, so it needs no lock.
DetectSettings settings_of(const Parsed& parsed) {
  DetectSettings mode{};
  mode.brief = parsed.has(kBrief);
  mode.charset_names = parsed.has(kCharsetNames);
  mode.deep = parsed.has(kDeepOption);
  mode.json = parsed.has(kJson);
  mode.scores = parsed.has(kScores);
  return mode;
}

int run(const Command& command, const Parsed& parsed) {
  // Answered before the other checks, so --list does its work even beside options that would be
  // refused together below.
  if (parsed.has(kList)) return list_encodings(command, parsed);
  const DetectSettings mode = settings_of(parsed);
  // Each flag counts as 0 or 1: --brief --json adds up to 2 and is refused, while --brief
  // --charset --deep adds up to 1 and passes. The three are rival forms of the same output line,
  // so no two can be honoured at once.
  if (int(mode.brief) + int(mode.json) + int(mode.scores) > 1) {
    return usage_error(command, "one of --brief, --json and --scores at most");
  }
  RunSettings run{};
  // Fills in the settings for the run itself and can refuse the command line too. It comes before
  // the conversions are loaded, so a usage error does not pay for that.
  if (const int status = run_settings_of(command, parsed, run); status != kExitOk) return status;
  // Must follow run_settings_of, whose choice it overrides: with --json no progress is shown, even
  // when it was asked for.
  if (parsed.has(kJson)) run.progress = Progress::never;
  // Has to come before run_inputs, as it fills a list that has no lock, and jobs may be running on
  // several threads from then on. The null says that no charset beyond the named ones is wanted.
  if (mode.deep) keep_conversions_loaded("UTF-32LE", nullptr);
  // Written by jobs on different threads, hence atomic. It only ever goes from false to true, so
  // the order in which files finish does not matter.
  std::atomic<bool> weak{false};
  Job job;
  job.quick_files = true;
  // The result tells run_inputs whether the file was read, not whether the verdict was strong: a
  // weak verdict returns true and is remembered in the flag alone. Returning false for it would
  // turn the exit status into that of a failed file.
  job.read = [&](Input& input, const Say& say) {
    const Detected detected = detect_file(say, mode, input);
    if (detected == Detected::weak) weak = true;
    return detected != Detected::unread;
  };
  // A program reading the JSON lines expects an object for every input, so a file that could not
  // be opened needs one as well. In the other forms such a file gets no line, and the callback
  // stays unset.
  if (mode.json) {
    job.unread = [&](const Unreadable& input, const Say& say) {
      // Setting the callback makes it responsible for the message too: the reason goes out first,
      // in words, and then the object.
      say_unreadable(say, input, job);
      detect_unread(say, mode, input);
    };
  }
  const int status = run_inputs(command, parsed.operands, run, job).status;
  // A failure outranks a weak verdict: with --strict, one unreadable file and one weak file give
  // status 1 and not 3.
  if (status != kExitOk) return status;
  // The && binds tighter than the ?:, so both conditions must hold for kExitWeak. Two files of
  // which one is weak give 3 with --strict and 0 without it.
  return parsed.has(kStrict) && weak ? kExitWeak : kExitOk;
}

// A run ended by a signal reports 128 plus its number: SIGINT is 2 and gives 130, SIGTERM is 15
// and gives 143, SIGHUP is 1 and gives 129.
constexpr Exit kExits[] = {
    {0, "every file was judged"},
    {1, "a file could not be read (the others are still judged)"},
    {2, "the command line was wrong"},
    {3, "--strict, and a verdict was weak"},
    {130, "stopped by SIGINT (128 and the signal's number: 143 SIGTERM, 129 SIGHUP)"},
};

// The second example joins two short options in one word, which the check in run allows because
// --charset is not among the three it counts.
constexpr Example kExamples[] = {
    {"vellora detect samples/*.txt", "the library's verdict on each file, as the app gets it"},
    {"vellora detect -bc book.txt", "GBK: the iconv and Java name alone, for $(...)"},
    {"vellora detect --deep -r books/", "the tool's own deeper look at every file under books/, "
                                        "many at a time, in the order of their names"},
    {"vellora detect --json -r books/ | jq -r 'select(.flags != []) | .path'",
     "the files whose verdict is weak"},
};

}  // namespace

// The help text quotes figures such as the 2048-byte sample, the 65536 bytes of --deep and the
// margin of 20 bits. They are plain words here, so they must be changed along with the code that
// applies them.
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
           for a file that could not be read: its code 1 names no charset)
  charset  the iconv and Java name: GBK, UTF-16LE, UTF-8, BIG5, UTF-16BE
           (null for a file that could not be read)
  how      mark, scores, empty (the library answers 1, with the flag
           empty), or failure with an error: why the file could not be
           read, as convert --json says it (the library answers 1 too)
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
