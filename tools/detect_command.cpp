// vellora detect: the library's judgement of each file's encoding, made on
// the very sample that the app's detection call reads.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "detect/txt_detect.h"
#include "base/file_io.h"
#include "tools/cli.h"

namespace {

const char* type_name(int32_t type) {
  switch (type) {
    case TXT_ENCODE_GBK:
      return "GBK";
    case TXT_ENCODE_UNICODE:
      return "UNICODE";
    case TXT_ENCODE_UTF8:
      return "UTF8";
    case TXT_ENCODE_BIG5:
      return "BIG5";
    case TXT_ENCODE_UNICODE_BE:
      return "UNICODE_BE";
    default:
      return "UNKNOWN";
  }
}

struct Sample {
  uint8_t bytes[TXT_SAMPLE_SIZE];
  uint32_t count;
};

// Reads the sample as the detection driver does, with the library's own
// descriptor I/O: a zero-filled buffer and one whole read from the start, so
// a short file is the sample, as in the app. 0, or the errno of the open or
// of a read that delivered nothing. The driver itself would answer 1 for
// such a file, which reads as a GBK verdict.
int read_sample(const char* path, Sample& sample) {
  memset(sample.bytes, 0, sizeof sample.bytes);
  sample.count = 0;
  const int fd = vellora::file_io::open_retrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  errno = 0;
  sample.count =
      static_cast<uint32_t>(vellora::file_io::read_full(fd, sample.bytes, TXT_SAMPLE_SIZE));
  const int error = sample.count == 0 ? errno : 0;  // 0 at the end of an empty file
  close(fd);
  return error;
}

struct Score {
  char text[16];
};

Score score_text(int32_t score, bool shown) {
  Score out{};
  if (shown) {
    snprintf(out.text, sizeof out.text, "%d", static_cast<int>(score));
  } else {
    out.text[0] = '-';
  }
  return out;
}

// how: "mark", "scores" or "empty"; only "scores" has scores to show.
void print_verdict(const char* path, const TxtVerdict& verdict, const char* how, bool with_scores) {
  if (!with_scores) {
    printf("%s %d %s\n", type_name(verdict.type), static_cast<int>(verdict.type), path);
    return;
  }
  const bool scored = strcmp(how, "scores") == 0;
  printf("%-10s %d %-6s gbk=%-3s utf8=%-3s unicode=%-3s big5=%-3s %s\n", type_name(verdict.type),
         static_cast<int>(verdict.type), how, score_text(verdict.scores.gbk, scored).text,
         score_text(verdict.scores.utf8, scored).text,
         score_text(verdict.scores.unicode, scored).text,
         score_text(verdict.scores.big5, scored).text, path);
}

int run(const ToolCommand& command, std::span<char* const> args) {
  ToolOption options[] = {{"--scores", false, false, nullptr}};
  std::vector<const char*> files;
  const ToolArgs parsed = tool_parse_args(command, args, options, files);
  if (parsed != ToolArgs::parsed) return tool_exit(parsed);
  if (files.empty()) return tool_usage_error(command, "no FILE given");
  const bool with_scores = options[0].given;

  int status = TOOL_EXIT_OK;
  Sample sample;
  for (const char* path : files) {
    if (const int error = read_sample(path, sample); error != 0) {
      tool_error(&command, "cannot read %s: %s", path, strerror(error));
      status = TOOL_EXIT_FAILED;
      continue;
    }
    if (sample.count == 0) {
      // The library answers 1 for an empty file, so that is what the app
      // gets; the line says so, and the note says there was nothing to judge.
      tool_error(&command, "%s is empty: nothing to judge; the library answers 1 (GBK) for it",
                 path);
      print_verdict(path, {TXT_ENCODE_GBK, false, {}}, "empty", with_scores);
      continue;
    }
    const TxtVerdict verdict = txt_judge_sample(sample.bytes, sample.count);
    print_verdict(path, verdict, verdict.by_mark ? "mark" : "scores", with_scores);
  }
  return status;
}

}  // namespace

extern const ToolCommand TOOL_DETECT = {
    "detect", "detect [--scores] FILE...   judge each file's text encoding",
    R"(Usage: vellora detect [--scores] FILE...

Judges each file's text encoding with the library's own detection, on the
sample the app's call reads: the file's first 2048 bytes, read once. A
byte-order mark decides at once; otherwise four scorers rate the sample and
the highest score wins. One line per file, the type code's name and number,
then the path:

  GBK 1 book.txt

  GBK 1         GBK (simplified Chinese)
  UNICODE 2     UTF-16 little-endian
  UTF8 3        UTF-8
  BIG5 4        Big5 (traditional Chinese)
  UNICODE_BE 5  UTF-16 big-endian: from its mark FE FF only, so unmarked
                big-endian text is judged by its scores and never gets 5

Options:
  --scores  also say how the verdict was reached, and the four scores:
              NAME N HOW gbk=G utf8=U unicode=W big5=B FILE
            HOW is "mark" (a byte-order mark decided: no scores, shown as -),
            "scores" (the highest score won; a tie goes to the first of GBK,
            UTF-16, UTF-8, Big5) or "empty".
  --help    this text

An empty file has nothing to judge. The library answers 1 for it, and that
is what the app gets, so its line says GBK 1 (HOW "empty") and a note on
standard error says that the file is empty.

A file that cannot be read gets no line: standard error says "cannot read"
and why. (The library would answer 1 for it as well, which looks like a GBK
verdict, so the tool reads the sample itself first.) The other files are
still judged.

Exit status: 0 when every file was read, 1 when one could not be, 2 for a
wrong command line.
)",
    run};
