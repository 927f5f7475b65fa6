// Load: 16 threads at once, each making 10,000 calls of detection, the
// scrambler, saves and loads over a mix of files, with every result checked.
// Afterwards the process holds the descriptors it held before, and under
// LeakSanitizer (the asan preset) no memory that the calls took.
//
// The files live on tmpfs (/dev/shm) where there is one: each save syncs its
// file, which costs a disk's latency on a real file system. VELLORA_LOAD_CALLS
// sets another number of calls per thread (say, for a quick run by hand).

#include <android/log.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detect/txt_detect.h"
#include "storage/crc_file.h"
#include "storage/scramble.h"
#include "tests/detect/detect_test_support.h"
#include "tests/storage/crc_file_support.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELLORA_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLORA_LSAN 1
#endif
#endif
#ifdef VELLORA_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using vellora_test::Bytes;
using vellora_test::encode;
using vellora_test::hex;
using vellora_test::pattern;
using vellora_test::stored_form;
using vellora_test::TempDir;

constexpr int kThreads = 16;
constexpr int kDefaultCallsPerThread = 10000;

int calls_per_thread() {
  const char* text = std::getenv("VELLORA_LOAD_CALLS");
  if (text == nullptr || *text == '\0') return kDefaultCallsPerThread;
  return std::atoi(text);
}

// Counts the lines instead of keeping them: detection logs six or seven per
// scored sample and a save one, which is what the calls must add up to.
std::atomic<int64_t> g_log_lines{0};

void count_line(const __android_logger_data*, const char*) {
  g_log_lines.fetch_add(1, std::memory_order_relaxed);
}

class CountedLog {
 public:
  CountedLog() {
    g_log_lines = 0;
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(count_line);
  }
  ~CountedLog() { __android_log_set_logger(__android_log_stderr_logger); }
  CountedLog(const CountedLog&) = delete;
  CountedLog& operator=(const CountedLog&) = delete;
  int64_t lines() const { return g_log_lines.load(); }
};

struct DetectCase {
  std::string path;
  int32_t type;
  int lines;  // six for a scored sample, seven when it holds a byte of 0x7E or above
};

struct LoadCase {
  std::string path;
  int32_t length;
  int32_t result;
  Bytes buffer;  // what the buffer holds afterwards, from a buffer of kFill
};

constexpr uint8_t kFill = 0xEE;

// One thread's failures: how many, and the first, to show.
struct Failures {
  int count = 0;
  std::string first;
  void add(const std::string& what) {
    if (count++ == 0) first = what;
  }
};

TEST(Load, SixteenThreadsOfMixedCallsGetEveryResultRightAndLeaveNothingBehind) {
  const std::optional<std::string> tmpfs = vellora_test::tmpfs_directory();
  const TempDir dir = tmpfs ? TempDir(*tmpfs) : TempDir();
  std::printf("files under %s%s\n", dir.path().c_str(), tmpfs ? " (tmpfs)" : " (no tmpfs here)");
  const int calls = calls_per_thread();
  ASSERT_GT(calls, 0) << "VELLORA_LOAD_CALLS must be a positive number";
  std::printf("%d threads, %d calls each\n", kThreads, calls);

  ASSERT_EQ(mkdir(dir.at("directory").c_str(), 0755), 0);
  const DetectCase detect_cases[] = {
      {dir.write("gbk", encode("GBK", "我们的生活中有很多美好的事情，大家一起学习中文。")),
       TXT_ENCODE_GBK, 7},
      {dir.write("big5", encode("BIG5", "我們的生活中有很多美好的事情，大家一起學習中文。")),
       TXT_ENCODE_BIG5, 7},
      {dir.write("utf8", encode("UTF-8", "这是一个测试")), TXT_ENCODE_UTF8, 7},
      {dir.write("utf16le", encode("UTF-16LE", "Hello 世界")), TXT_ENCODE_UNICODE, 6},
      {dir.write("ascii", Bytes(5000, 0x61)), TXT_ENCODE_UTF8, 6},
      {dir.write("mark-le", hex("FF FE 61 00")), TXT_ENCODE_UNICODE, 0},
      {dir.write("mark-be", hex("FE FF 00 61")), TXT_ENCODE_UNICODE_BE, 0},
      {dir.write("mark-utf8", hex("EF BB BF 61")), TXT_ENCODE_UTF8, 0},
      {dir.write("empty", {}), TXT_ENCODE_GBK, 0},
      {dir.at("missing"), TXT_ENCODE_GBK, 0},
      {dir.at("directory"), TXT_ENCODE_GBK, 0},
  };

  // Files that every thread loads and none writes.
  const Bytes kept = pattern(300, 7);
  const Bytes kept_file = stored_form(kept);
  Bytes damaged_file = kept_file;
  damaged_file[100] ^= 0x01;
  const std::string kept_path = dir.write("kept.crc", kept_file);
  const std::string damaged_path = dir.write("damaged.crc", damaged_file);
  const std::string short_path =
      dir.write("short.crc", Bytes(kept_file.begin(), kept_file.begin() + 50));
  // A buffer of size bytes of kFill whose first count bytes are the stored payload's.
  const Bytes stored(kept_file.begin() + 2, kept_file.end());
  const auto stored_then_fill = [&](size_t count, size_t size) {
    Bytes b(size, kFill);
    std::copy_n(stored.begin(), count, b.begin());
    return b;
  };
  const LoadCase load_cases[] = {
      {kept_path, 300, CRC_FILE_OK, kept},
      {kept_path, 120, CRC_FILE_ERR_CHECKSUM, stored_then_fill(120, 120)},
      {kept_path, 301, CRC_FILE_ERR_DATA_IO, stored_then_fill(300, 301)},
      {damaged_path, 300, CRC_FILE_ERR_CHECKSUM,
       Bytes(damaged_file.begin() + 2, damaged_file.end())},
      {short_path, 300, CRC_FILE_ERR_DATA_IO, stored_then_fill(48, 300)},
      {dir.at("missing"), 300, CRC_FILE_ERR_OPEN, Bytes(300, kFill)},
      {dir.at("directory"), 300, CRC_FILE_ERR_CRC_IO, Bytes(300, kFill)},
  };

  // Scrambling: a plain buffer and what it becomes under each key, worked out
  // here on one thread.
  const Bytes plain = pattern(1000, 3);
  const int32_t keys[] = {0, 1, -1, 0x13579BDF, INT32_MIN};
  std::vector<Bytes> scrambled;
  for (int32_t key : keys) {
    Bytes b = plain;
    data_encode(b.data(), static_cast<int32_t>(b.size()), key);
    scrambled.push_back(b);
  }

  // One path that every thread saves to while others load it: a load sees
  // one whole save or another, never a mixture.
  const Bytes contended_a = pattern(2000, 11);
  const Bytes contended_b = pattern(2000, 12);
  const std::string contended = dir.write("contended.crc", stored_form(contended_a));

  std::vector<Failures> failures(kThreads);
  std::vector<int64_t> expected_lines(kThreads, 0);
  const size_t descriptors = vellora_test::open_descriptors();
  {
    CountedLog log;
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        Failures& failed = failures[static_cast<size_t>(t)];
        int64_t& lines = expected_lines[static_cast<size_t>(t)];
        const std::string own = dir.at("own-" + std::to_string(t) + ".crc");
        Bytes saved;       // what its own file holds
        Bytes scrambling;  // scrambled by one call, unscrambled by the next
        size_t scrambling_key = 0;
        const auto check = [&](bool ok, int call, const char* what, int32_t got) {
          if (!ok) {
            failed.add("thread " + std::to_string(t) + ", call " + std::to_string(call) + ": " +
                       what + " (result " + std::to_string(got) + ")");
          }
        };
        start.arrive_and_wait();
        for (int call = 0; call < calls; ++call) {
          const auto n = static_cast<size_t>(call * kThreads + t);
          switch (call % 8) {
            case 0: {
              const DetectCase& c = detect_cases[n % std::size(detect_cases)];
              const int32_t type = txt_detect_encode_type(c.path.c_str());
              check(type == c.type, call, "detection", type);
              lines += c.lines;
              break;
            }
            case 1: {
              scrambling_key = n % std::size(keys);
              scrambling = plain;
              data_encode(scrambling.data(), static_cast<int32_t>(scrambling.size()),
                          keys[scrambling_key]);
              check(scrambling == scrambled[scrambling_key], call, "scrambled bytes", 0);
              break;
            }
            case 2: {
              data_decode(scrambling.data(), static_cast<int32_t>(scrambling.size()),
                          keys[scrambling_key]);
              check(scrambling == plain, call, "unscrambled bytes", 0);
              break;
            }
            case 3: {
              saved = pattern(1 + n % 700, static_cast<unsigned>(n));
              Bytes b = saved;
              const int32_t result =
                  file_save_data_crc(own.c_str(), b.data(), static_cast<int32_t>(b.size()));
              check(result == CRC_FILE_OK && b == saved, call, "save of its own file", result);
              ++lines;
              break;
            }
            case 4: {
              Bytes b(saved.size(), kFill);
              const int32_t result =
                  file_load_data_crc(own.c_str(), b.data(), static_cast<int32_t>(b.size()));
              check(result == CRC_FILE_OK && b == saved, call, "load of its own file", result);
              break;
            }
            case 5: {
              const LoadCase& c = load_cases[n % std::size(load_cases)];
              Bytes b(c.buffer.size(), kFill);
              const int32_t result = file_load_data_crc(c.path.c_str(), b.data(), c.length);
              check(result == c.result && b == c.buffer, call, "load of a shared file", result);
              break;
            }
            case 6: {
              Bytes b = n % 2 == 0 ? contended_a : contended_b;
              const int32_t result = file_save_data_crc(contended.c_str(), b.data(), 2000);
              check(result == CRC_FILE_OK, call, "save of the contended file", result);
              ++lines;
              break;
            }
            case 7: {
              Bytes b(2000, kFill);
              const int32_t result = file_load_data_crc(contended.c_str(), b.data(), 2000);
              check(result == CRC_FILE_OK && (b == contended_a || b == contended_b), call,
                    "load of the contended file", result);
              break;
            }
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();

    int64_t total_lines = 0;
    for (int64_t n : expected_lines) total_lines += n;
    EXPECT_EQ(log.lines(), total_lines) << "log lines";
  }
  for (const Failures& f : failures) EXPECT_EQ(f.count, 0) << f.first;
  EXPECT_EQ(vellora_test::open_descriptors(), descriptors) << "descriptors left open";

  std::vector<std::string> names = dir.names();
  std::erase_if(names, [](const std::string& name) { return name.rfind("own-", 0) == 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"ascii", "big5", "contended.crc", "damaged.crc",
                                             "directory", "empty", "gbk", "kept.crc", "mark-be",
                                             "mark-le", "mark-utf8", "short.crc", "utf16le",
                                             "utf8"}))
      << "no save left a file of its own behind";
#ifdef VELLORA_LSAN
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "memory leaked (see the report above)";
#endif
}

}  // namespace
