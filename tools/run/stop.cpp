#include "tools/run/stop.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>

#include <atomic>

namespace vellora::tool {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void asked(int signal) {
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, signal)) {
    // Asked twice: no more waiting for the files in hand.
    ::signal(signal, SIG_DFL);
    raise(signal);
  }
}

}  // namespace

void stop_on_signals() {
  struct sigaction action {};
  action.sa_handler = asked;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    // A signal the caller ignores (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool stopping() { return g_signal.load(std::memory_order_relaxed) != 0; }

int stop_signal() { return g_signal.load(); }

bool wait_readable(int fd) {
  constexpr int kLookMs = 100;
  for (;;) {
    if (stopping()) {
      errno = EINTR;
      return false;
    }
    pollfd wanted{fd, POLLIN, 0};
    const int ready = poll(&wanted, 1, kLookMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read that follows says what is wrong
  }
}

}  // namespace vellora::tool
