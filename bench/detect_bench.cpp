// Encoding detection per call on 4 KiB files of GBK, Big5 and UTF-8 Chinese
// prose and of ASCII English prose, written at start-up from the texts below:
//  - detect_<file>: the I/O floor (fopen, one fread of 2048 bytes, fclose;
//    the reference) against txt_detect_encode_type;
//  - peers_<file>: txt_detect_encode_type (the reference) against uchardet
//    and ICU's charset detector, each reading the file itself the same way;
//  - detect_first_call: the first scored call of a process (which puts the
//    frequency table in place and asks the processor for its features)
//    against a later one, each timed in a fresh process;
//  - score_<file>: the four scorers on the file's first 2048 bytes, per path.
// The library's log lines go to a logger that drops them: they are still
// formatted, but a terminal's or a file's speed does not count.
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if VELLORA_HAVE_UCHARDET
#include <uchardet/uchardet.h>
#endif
#if VELLORA_HAVE_ICU
#include <unicode/ucsdet.h>
#endif

#include "base/cpu_features.h"
#include "bench/bench.h"
#include "detect/txt_detect.h"
#include "detect/txt_freq_table.h"
#include "detect/txt_score_paths.h"

namespace {

constexpr size_t kFileSize = 4096;

// Prose written for this benchmark; each is repeated to kFileSize bytes.
constexpr const char* kSimplified =
    "清晨的小城还没有完全醒来，河边的柳树在微风里轻轻摇动。老李推着他的旧自行车走过石桥，"
    "车筐里放着刚从市场买来的青菜和豆腐。桥下的水很清，可以看见几条小鱼在石头之间游来游去。\n"
    "他停下来点了一支烟，望着远处的山，心里想着今天要给孙女讲一个什么样的故事。学校的钟声"
    "从街道的另一头传来，孩子们背着书包跑过他的身边，笑声像一串铃铛。\n"
    "他想起自己小时候也是这样，每天早上跑着去上学，总怕迟到，却总是在路上看见什么有趣的"
    "东西就忘了时间。如今城里盖起了新楼，老街上的店铺换了一家又一家，只有这座桥还是老样子。\n";
constexpr const char* kTraditional =
    "清晨的小城還沒有完全醒來，河邊的柳樹在微風裡輕輕搖動。老李推著他的舊自行車走過石橋，"
    "車筐裡放著剛從市場買來的青菜和豆腐。橋下的水很清，可以看見幾條小魚在石頭之間游來游去。\n"
    "他停下來點了一支煙，望著遠處的山，心裡想著今天要給孫女講一個什麼樣的故事。學校的鐘聲"
    "從街道的另一頭傳來，孩子們背著書包跑過他的身邊，笑聲像一串鈴鐺。\n"
    "他想起自己小時候也是這樣，每天早上跑著去上學，總怕遲到，卻總是在路上看見什麼有趣的"
    "東西就忘了時間。如今城裡蓋起了新樓，老街上的店鋪換了一家又一家，只有這座橋還是老樣子。\n";
constexpr const char* kEnglish =
    "The morning train was late again, and the platform filled slowly with people who had "
    "learned not to complain. A woman in a grey coat read a folded newspaper; two students "
    "argued quietly about a film they had both pretended to like.\n"
    "When the train finally arrived, its windows were fogged from the inside, and the "
    "conductor waved everyone aboard with the tired patience of someone who had done it ten "
    "thousand times. Outside, the fields went by in long brown stripes, and nobody looked.\n";

std::string to_charset(const char* charset, const std::string& utf8) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "iconv cannot convert to %s\n", charset);
    std::abort();
  }
  std::string in = utf8;
  std::string out(in.size() * 2 + 16, '\0');
  char* in_ptr = in.data();
  size_t in_left = in.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != 0 || in_left != 0) {
    std::fprintf(stderr, "the prose has no exact %s form\n", charset);
    std::abort();
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

std::string repeated_to_file_size(const std::string& unit) {
  std::string out;
  while (out.size() < kFileSize) out += unit;
  out.resize(kFileSize);
  return out;
}

struct Sample {
  const char* name;
  std::string path;
  std::string bytes;  // the whole file
};

void drop_line(const __android_logger_data*, const char*) {}

// The scratch directory, with every file written into it removed at exit.
std::vector<std::string>& written() {
  static auto* paths = new std::vector<std::string>;  // outlives every static
  return *paths;
}

const std::string& scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/vellora-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    std::atexit([] {
      for (const std::string& path : written()) unlink(path.c_str());
      rmdir(scratch_dir().c_str());
    });
    return std::string(pattern);
  }();
  return dir;
}

Sample write_sample(const char* name, std::string bytes) {
  Sample s{name, scratch_dir() + "/" + name + ".txt", std::move(bytes)};
  FILE* f = std::fopen(s.path.c_str(), "wb");
  if (f == nullptr || std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) != s.bytes.size()) {
    std::abort();
  }
  std::fclose(f);
  written().push_back(s.path);
  return s;
}

// The four files; the library's lines are dropped from here on.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = [] {
    std::vector<Sample> s = {
        write_sample("gbk", repeated_to_file_size(to_charset("GBK", kSimplified))),
        write_sample("big5", repeated_to_file_size(to_charset("BIG5", kTraditional))),
        write_sample("utf8", repeated_to_file_size(kSimplified)),
        write_sample("ascii", repeated_to_file_size(kEnglish)),
    };
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(drop_line);
    return s;
  }();
  return all;
}

// The floor: what any detector must do to see the same bytes.
size_t read_floor(const char* path, uint8_t* buffer) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  const size_t n = std::fread(buffer, 1, TXT_SAMPLE_SIZE, f);
  std::fclose(f);
  return n;
}

void floor(benchmark::State& state, const Sample& sample) {
  vellora::bench::mark_reference(state);
  uint8_t buffer[TXT_SAMPLE_SIZE];
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_floor(sample.path.c_str(), buffer));
    benchmark::ClobberMemory();
  }
}

void detect(benchmark::State& state, const Sample& sample, bool reference) {
  if (reference) vellora::bench::mark_reference(state);
  const int32_t expected = txt_detect_encode_type(sample.path.c_str());
  for (auto _ : state) {
    if (txt_detect_encode_type(sample.path.c_str()) != expected) {
      state.SkipWithError("the verdict changed between calls");
      return;
    }
  }
}

// The peers keep one detector and reset it for each file, which spares them
// their own set-up: the ratios against them only understate the gap.
void uchardet_peer(benchmark::State& state, const Sample& sample) {
#if VELLORA_HAVE_UCHARDET
  uchardet_t detector = uchardet_new();
  uint8_t buffer[TXT_SAMPLE_SIZE];
  for (auto _ : state) {
    uchardet_reset(detector);
    const size_t n = read_floor(sample.path.c_str(), buffer);
    uchardet_handle_data(detector, reinterpret_cast<const char*>(buffer), n);
    uchardet_data_end(detector);
    benchmark::DoNotOptimize(uchardet_get_charset(detector));
  }
  uchardet_delete(detector);
#else
  (void)sample;
  state.SkipWithError("uchardet not installed (Debian libuchardet-dev)");
#endif
}

void icu_peer(benchmark::State& state, const Sample& sample) {
#if VELLORA_HAVE_ICU
  UErrorCode status = U_ZERO_ERROR;
  UCharsetDetector* detector = ucsdet_open(&status);
  uint8_t buffer[TXT_SAMPLE_SIZE];
  for (auto _ : state) {
    const size_t n = read_floor(sample.path.c_str(), buffer);
    ucsdet_setText(detector, reinterpret_cast<const char*>(buffer), static_cast<int32_t>(n),
                   &status);
    const UCharsetMatch* match = ucsdet_detect(detector, &status);
    benchmark::DoNotOptimize(match != nullptr ? ucsdet_getName(match, &status) : nullptr);
  }
  if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
  ucsdet_close(detector);
#else
  (void)sample;
  state.SkipWithError("ICU not installed (Debian libicu-dev)");
#endif
}

// One scored call timed in a fresh process: this binary executed again
// (first_call_child), so that nothing of this process carries over, neither
// the table in place nor the processor's features already asked, nor the
// paths chosen. Before the timed call the child detects a file with a
// byte-order mark, which allocates, opens and reads as a scored call does but
// scores nothing, writes a line, and makes `warm` scored calls: with none,
// the timed call is the first of the process, with the first-touch costs a
// real process pays; with one, it is a later call.
double fresh_process_call_seconds(const Sample& mark, const Sample& sample, int warm) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) std::abort();
  const std::string warm_arg = std::to_string(warm);
  const std::string fd_arg = std::to_string(pipe_ends[1]);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    execl("/proc/self/exe", "vellora_bench", vellora::bench::kFirstCallChild, mark.path.c_str(),
          sample.path.c_str(), warm_arg.c_str(), fd_arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  double seconds = -1;
  if (read(pipe_ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return seconds;
}

void first_call(benchmark::State& state, int warm) {
  if (warm > 0) vellora::bench::mark_reference(state);
  static const Sample mark = write_sample("mark", std::string("\xFF\xFE"
                                                              "a\0b\0",
                                                              6));
  const Sample& gbk = samples().front();
  for (auto _ : state) {
    const double seconds = fresh_process_call_seconds(mark, gbk, warm);
    if (seconds < 0) {
      state.SkipWithError("the child did not start fresh, or its first scored call did not "
                          "put the table in place");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void scores(benchmark::State& state, const Sample& sample, const vellora::detect::ScorePath& path,
            bool reference) {
  if (reference) vellora::bench::mark_reference(state);
  if (!path.supported()) {
    state.SkipWithError("not supported by this processor");
    return;
  }
  txt_type_init();
  const auto* bytes = reinterpret_cast<const uint8_t*>(sample.bytes.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(path.gbk(bytes, TXT_SAMPLE_SIZE));
    benchmark::DoNotOptimize(path.utf8(bytes, TXT_SAMPLE_SIZE));
    benchmark::DoNotOptimize(path.unicode(bytes, TXT_SAMPLE_SIZE));
    benchmark::DoNotOptimize(path.big5(bytes, TXT_SAMPLE_SIZE));
  }
  state.SetBytesProcessed(state.iterations() * TXT_SAMPLE_SIZE);
}

const bool registered = [] {
  const auto size = static_cast<int64_t>(kFileSize);
  // A process a call: a fixed count, or the minimum time would take thousands.
  benchmark::RegisterBenchmark("detect_first_call/later",
                               [](benchmark::State& s) { first_call(s, 1); })
      ->Arg(size)
      ->Iterations(300)
      ->UseManualTime();
  benchmark::RegisterBenchmark("detect_first_call/first",
                               [](benchmark::State& s) { first_call(s, 0); })
      ->Arg(size)
      ->Iterations(300)
      ->UseManualTime();
  for (const Sample& sample : samples()) {
    const std::string name = sample.name;
    benchmark::RegisterBenchmark(("detect_" + name + "/floor").c_str(), [&sample](
                                                                            benchmark::State& s) {
      floor(s, sample);
    })->Arg(size);
    benchmark::RegisterBenchmark(("detect_" + name + "/txt_detect_encode_type").c_str(),
                                 [&sample](benchmark::State& s) { detect(s, sample, false); })
        ->Arg(size);
  }
  for (const Sample& sample : samples()) {
    const std::string name = sample.name;
    benchmark::RegisterBenchmark(("peers_" + name + "/txt_detect_encode_type").c_str(),
                                 [&sample](benchmark::State& s) { detect(s, sample, true); })
        ->Arg(size);
    benchmark::RegisterBenchmark(("peers_" + name + "/uchardet").c_str(), [&sample](
                                                                              benchmark::State& s) {
      uchardet_peer(s, sample);
    })->Arg(size);
    benchmark::RegisterBenchmark(("peers_" + name + "/icu").c_str(), [&sample](
                                                                         benchmark::State& s) {
      icu_peer(s, sample);
    })->Arg(size);
  }
  for (const Sample& sample : samples()) {
    const std::string family = "score_" + std::string(sample.name) + "/";
    bool first = true;
    for (const vellora::detect::ScorePath& path : vellora::detect::compiled_score_paths()) {
      benchmark::RegisterBenchmark((family + path.name).c_str(), [&sample, &path,
                                                                  first](benchmark::State& s) {
        scores(s, sample, path, first);
      })->Arg(TXT_SAMPLE_SIZE);
      first = false;
    }
  }
  return true;
}();

}  // namespace

int vellora::bench::first_call_child(int argc, char** argv) {
  // argv: the flag, the mark file, the sample, the warm calls, the descriptor.
  if (argc != 6) return 2;
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(drop_line);
  const int warm = std::atoi(argv[4]);
  const int fd = std::atoi(argv[5]);
  const bool fresh = txt_freq_table_builds() == 0 && vellora::cpu_feature_reads() == 0;
  txt_detect_encode_type(argv[2]);
  __android_log_print(ANDROID_LOG_VERBOSE, "vellora_bench", "warm %d", warm);
  for (int i = 0; i < warm; ++i) txt_detect_encode_type(argv[3]);
  const auto start = std::chrono::steady_clock::now();
  txt_detect_encode_type(argv[3]);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double answer = fresh && txt_freq_table_builds() == 1 ? seconds : -1;
  return write(fd, &answer, sizeof answer) == sizeof answer ? 0 : 1;
}
