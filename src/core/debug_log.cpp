/*
 * Holds one process-wide logging state behind a mutex, with two outputs: stderr and a ring of at
 * most kDebugLogRingCapacity lines. The atomic flag mirrors whether either output is on, so the
 * macro's check is a single load. The state is built on first use, and kInitialised forces that
 * during static initialisation.
 */
#include "core/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace zarvix::core {
namespace detail {
std::atomic<bool> gDebugLogListening{false};
}

namespace {

// After changing toStderr or capture, update() must run under the mutex, or the listening flag
// goes stale.
struct DebugLogState {
  std::mutex mutex;
  bool toStderr = false;
  bool capture = false;
  std::deque<std::string> ring;

  DebugLogState() {
    const char* env = std::getenv("ZARVIX_DEBUG");
    // Only the exact value "1" turns stderr on; "true" or "2" do not.
    toStderr = env && std::strcmp(env, "1") == 0;
    update();
  }
  void update() { detail::gDebugLogListening.store(toStderr || capture, std::memory_order_relaxed); }
};

DebugLogState& state() {
  static DebugLogState s;
  return s;
}

// Makes sure the environment is read before the first listening check of the program.
[[maybe_unused]] const bool kInitialised = (state(), true);

}  // namespace

void debugLog(std::string_view line) {
  // Only one newline is removed: "a\n\n" is written as "a\n" plus the sink's own newline.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  DebugLogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.toStderr) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  if (s.capture) {
    // At 4096 lines the oldest is dropped before the new one is added.
    if (s.ring.size() == kDebugLogRingCapacity) s.ring.pop_front();
    s.ring.emplace_back(line);
  }
}

void setDebugLogCapture(bool on) {
  DebugLogState& s = state();
  std::lock_guard lock(s.mutex);
  s.capture = on;
  // Turning capture off also discards the lines captured so far.
  if (!on) s.ring.clear();
  s.update();
}

std::vector<std::string> debugLogLines() {
  DebugLogState& s = state();
  std::lock_guard lock(s.mutex);
  return {s.ring.begin(), s.ring.end()};
}

void clearDebugLog() {
  DebugLogState& s = state();
  std::lock_guard lock(s.mutex);
  s.ring.clear();
}

void setDebugLogToStderr(bool on) {
  DebugLogState& s = state();
  std::lock_guard lock(s.mutex);
  s.toStderr = on;
  s.update();
}

void configureDebugLogFromEnvironment() {
  const char* env = std::getenv("ZARVIX_DEBUG");
  setDebugLogToStderr(env && std::strcmp(env, "1") == 0);
}

}  // namespace zarvix::core
