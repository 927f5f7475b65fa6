// Captures the library's log lines in-process through liblog's own logger
// hook, so tests see exactly what the platform log receives.
#pragma once

#include <string>
#include <vector>

namespace vellora_test {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// While one is alive, every line logged in the process (from any thread) is
// recorded instead of reaching stderr.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  std::vector<std::string> texts() const;  // the lines' text alone
  void clear();
};

// While one is alive, no line is logged at all (nor taken: no lock either,
// so forked children of many threads may log safely).
class QuietLog {
 public:
  QuietLog();
  ~QuietLog();
  QuietLog(const QuietLog&) = delete;
  QuietLog& operator=(const QuietLog&) = delete;

 private:
  int previous_;
};

// A verbose line under the library's tag, as every line should be.
LogLine verbose(std::string text);

}  // namespace vellora_test
