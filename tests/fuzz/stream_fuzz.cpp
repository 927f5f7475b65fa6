// Fuzz target: convert's stream, from a pipe fed in chunks of sizes the
// input chooses, or from a regular file. Where the stream says it
// converted, what it wrote is iconv's conversion of the same bytes from
// the charset it chose, taken in one piece.
//
// The input: a byte of settings (the charset given or none, the target, a
// pipe or a file, --lossy), a byte for a long head put before the text (none,
// ASCII or GBK lines, ending about where the first read of 64 KiB ends,
// so that the ASCII head's switch and GB18030 found late are met), two bytes
// that seed the pipe's chunk sizes, then the text.
//
// What the comparison takes into account, as the stream does: the input's
// byte-order mark is no text; after an ASCII head the charset found later
// reads the head as ASCII reads it; GBK followed by a GB18030 four-byte
// sequence past the first read is GBK up to that sequence and GB18030 from
// there (a target with shift states compared as the text it reads as: the
// second conversion may say its state again); a declaration of the charset
// in the head says the target, also in an ASCII head that is out before the
// text's charset shows (one longer than the first read, or one that a 7-bit
// charset's escape ends), but not in a text that is ASCII whole. What it
// leaves out: --lossy's output (checked for crashes only).

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "tests/fuzz/fuzz_support.h"
#include "tools/cli/command.h"
#include "tools/convert/declaration.h"
#include "tools/convert/sink.h"
#include "tools/convert/stream.h"
#include "tools/judge/charsets.h"
#include "tools/judge/deep.h"
#include "tools/judge/transcode.h"
#include "tools/run/input.h"

using namespace vellora::tool;
using vellora_fuzz::require;

namespace {

constexpr const char* kFroms[] = {nullptr, nullptr, nullptr, "GBK",
                                  "UTF-8", "UTF-16BE", "ISO-2022-JP", "CP932"};
constexpr const char* kTos[] = {"UTF-8", "UTF-8", "GB18030", "UTF-16",
                                "UTF-16LE", "BIG5-HKSCS", "ISO-2022-JP", "UTF-32BE"};

const Command kCommand{"convert", "", {"FILE", Value::file, 0, -1}, "", "", {}, {}, nullptr};

class StringSink final : public Sink {
 public:
  bool put(const uint8_t* bytes, size_t size, Failure&) override {
    text.append(reinterpret_cast<const char*>(bytes), size);
    return true;
  }
  std::string text;
};

// Lines up to about size bytes: the last one ends past it.
std::string head_of(const std::string& line, size_t size) {
  std::string head;
  while (head.size() < size) head += line;
  return head;
}

// iconv's conversion of bytes from one charset to another in one piece,
// ended as a stateful target ends; nothing where it stops.
std::optional<std::string> iconv_of(const char* from, const char* to, std::string_view bytes) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == kIconvFailed) return std::nullopt;
  std::string out(4 * bytes.size() + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* at = out.data();
  size_t out_left = out.size();
  const bool whole = iconv(cd, &in, &in_left, &at, &out_left) != static_cast<size_t>(-1) &&
                     iconv(cd, nullptr, nullptr, &at, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!whole) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// UTF-8 to charset, for the heads' lines.
std::string encoded(const char* charset, std::string_view text) {
  const std::optional<std::string> out = iconv_of("UTF-8", charset, text);
  require(out.has_value(), "iconv writes the head's line");
  return *out;
}

// How many bytes from the start iconv reads from charset before it stops.
size_t decodes_up_to(const char* charset, std::string_view bytes) {
  const iconv_t cd = iconv_open("UTF-8", charset);
  require(cd != kIconvFailed, "iconv reads the charset");
  std::string out(4 * bytes.size() + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* at = out.data();
  size_t out_left = out.size();
  iconv(cd, &in, &in_left, &at, &out_left);
  iconv_close(cd);
  return bytes.size() - in_left;
}

// Feeds the bytes to the pipe in chunks of sizes the seed chooses, until
// they are all in or the reader has gone.
void feed(int fd, std::string_view bytes, unsigned seed) {
  std::minstd_rand random(seed);
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t chunk = std::min<size_t>(bytes.size() - done, 1 + random() % 9000);
    const ssize_t n = write(fd, bytes.data() + done, chunk);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vellora_fuzz::quiet_log();
    signal(SIGPIPE, SIG_IGN);  // a reader that stops early leaves the feeder a closed pipe
    return std::string(vellora_fuzz::scratch_dir()) + "/input";
  }();
  static const std::string ascii_line = "An ASCII line of a long head, as a manual page has.\n";
  // Characters that ISO-2022-JP writes too, so that it may take them.
  static const std::string gbk_line = encoded("GBK", "中国的文字，大学生。\n");
  if (size < 4) return 0;
  const uint8_t settings_byte = data[0];
  const uint8_t head_byte = data[1];
  const unsigned seed = data[2] | static_cast<unsigned>(data[3]) << 8;
  const std::string_view tail(reinterpret_cast<const char*>(data + 4), size - 4);

  // A head ends a few KiB either side of the first read's end.
  std::string bytes;
  if (head_byte >= 0x80) {
    const std::string& line = head_byte & 0x40 ? gbk_line : ascii_line;
    bytes = head_of(line, kDeepSize - 4096 + (head_byte & 0x3F) * 128);
  }
  bytes += tail;

  StreamSettings settings{};
  settings.from = kFroms[settings_byte & 7];
  settings.to = kTos[(settings_byte >> 3) & 7];
  const bool from_file = (settings_byte & 0x40) != 0;
  settings.lossy = (settings_byte & 0x80) != 0;
  settings.ascii_to = writes_ascii(settings.to);

  Input input{};
  std::thread feeder;
  if (from_file) {
    vellora_fuzz::write_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    input = {path, false, open(path.c_str(), kReadFlags), {}, false, AT_FDCWD, 0, false};
  } else {
    int ends[2];
    require(pipe2(ends, O_CLOEXEC) == 0, "a pipe");
    input = {"-", true, ends[0], {}, false, AT_FDCWD, 0, false};
    feeder = std::thread(feed, ends[1], std::string_view(bytes), seed);
  }
  require(input.fd >= 0 && fstat(input.fd, &input.facts) == 0, "the input opens");
  StringSink sink;
  const StreamEnd end = convert_stream(Say{kCommand}, settings, input, "input", sink);
  close(input.fd);
  if (feeder.joinable()) feeder.join();

  require(end.read <= bytes.size(), "no more read than there is");
  if (end.end != Streamed::done) return 0;
  require(end.read == bytes.size(), "converted: all of it read");
  require(end.from != nullptr, "converted from a charset");
  if (settings.lossy) return 0;

  // What the stream began with: the charset given, or the deeper look's on
  // the first read, which tells more_follows as the input does.
  const size_t first = std::min(bytes.size(), kDeepSize);
  const bool more = from_file ? bytes.size() > first : first == kDeepSize;
  const Deep deep = deep_judge(reinterpret_cast<const uint8_t*>(bytes.data()), first, more);
  const char* began = settings.from != nullptr ? settings.from : deep.charset->charset;
  const bool ascii_head = settings.from == nullptr && deep.charset == &kAscii && deep.ascii_only;

  // glibc's iconv reads no HZ, so there is no text of its own to hold HZ's
  // against: the tests of the unwrapping hold it against GB2312 that iconv
  // wrote. Here HZ only has to convert without a fault.
  if (same_charset_name(end.from, "HZ-GB-2312")) return 0;

  const size_t mark =
      mark_length(began, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const std::string_view text = std::string_view(bytes).substr(mark);
  std::optional<std::string> expected;
  bool stateful_split = false;
  if (same_charset_name(began, end.from) || ascii_head) {
    // An ASCII head reads alike in the charset found after it.
    expected = iconv_of(end.from, settings.to, text);
  } else {
    require(strcmp(began, "GBK") == 0 && strcmp(end.from, "GB18030") == 0,
            "a charset changes only after an ASCII head, or from GBK to GB18030");
    const size_t gbk = decodes_up_to("GBK", text);
    const auto before = iconv_of("GBK", settings.to, text.substr(0, gbk));
    const auto after = iconv_of("GB18030", settings.to, text.substr(gbk));
    // The second conversion writes no second mark of a target that has one.
    const size_t second_mark = strcmp(settings.to, "UTF-16") == 0 ? 2 : 0;
    if (before && after) expected = *before + after->substr(second_mark);
    // A target with shift states may say its state again where the second
    // conversion starts: the same text, in other escapes.
    stateful_split = strcmp(settings.to, "ISO-2022-JP") == 0;
  }
  require(expected.has_value(), "what the stream converted, iconv converts");
  const bool head_out_first = ascii_head && (more || !same_charset_name(began, end.from));
  if (settings.ascii_to && (head_out_first ||
                            (!ascii_head && !same_charset_name(began, settings.to)))) {
    declare(*expected, bare_charset_name(settings.to));
  }
  if (stateful_split) {
    require(iconv_of(settings.to, "UTF-8", sink.text) == iconv_of(settings.to, "UTF-8", *expected),
            "the stream's text reads as iconv's");
    return 0;
  }
  require(sink.text == *expected, "the stream's text is iconv's");
  return 0;
}
