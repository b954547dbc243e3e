#pragma once

// The program's debugger output: one line per call. Lines go to stderr when
// ZARVIX_DEBUG=1 and into a bounded in-memory ring while capture is on (tests).
// When neither listens, callers skip formatting altogether through debugLogListening().

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::core {

namespace detail {
extern std::atomic<bool> gDebugLogListening;
}

inline bool debugLogListening() { return detail::gDebugLogListening.load(std::memory_order_relaxed); }

// Writes one line (a trailing newline in `line` is dropped; the sinks add their own).
void debugLog(std::string_view line);

// Formats only when someone listens: ZDEBUG(std::format(...)) style call sites pay one load otherwise.
#define ZARVIX_DEBUG_LOG(expr)                                      \
  do {                                                              \
    if (::zarvix::core::debugLogListening()) ::zarvix::core::debugLog(expr); \
  } while (0)

// Ring capture for tests and diagnostics.
inline constexpr std::size_t kDebugLogRingCapacity = 4096;
void setDebugLogCapture(bool on);
std::vector<std::string> debugLogLines();  // oldest first
void clearDebugLog();

// Re-reads ZARVIX_DEBUG; also run once at start-up.
void configureDebugLogFromEnvironment();
void setDebugLogToStderr(bool on);

}  // namespace zarvix::core
