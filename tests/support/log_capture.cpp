/*
 * Collects the process's log lines in one shared list: liblog calls a hook that appends under a
 * mutex, and readers get copies taken under the same mutex.
 */
#include "tests/support/log_capture.h"

#include <android/log.h>

#include <mutex>

namespace vellora_test {
namespace {

std::mutex g_mutex;
std::vector<LogLine> g_lines;

// Copies tag and message, as liblog's pointers need not outlive the call; a null tag becomes
// empty.
void record(const __android_logger_data* data, const char* message) {
  std::lock_guard lock(g_mutex);
  g_lines.push_back({data->priority, data->tag != nullptr ? data->tag : "", message});
}

}  // namespace

LogCapture::LogCapture() {
  clear();
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(record);
}

LogCapture::~LogCapture() { __android_log_set_logger(__android_log_stderr_logger); }

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(g_mutex);
  return g_lines;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> texts;
  // The loop walks lines()'s copy, so the mutex is already released.
  for (const LogLine& line : lines()) texts.push_back(line.text);
  return texts;
}

void LogCapture::clear() {
  std::lock_guard lock(g_mutex);
  g_lines.clear();
}

// Saves the threshold it finds, so nested instances must end in reverse order.
QuietLog::QuietLog() : previous_(__android_log_get_minimum_priority()) {
  __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
}

QuietLog::~QuietLog() { __android_log_set_minimum_priority(previous_); }

LogLine verbose(std::string text) {
  return {ANDROID_LOG_VERBOSE, "vellora_jni", std::move(text)};
}

}  // namespace vellora_test
