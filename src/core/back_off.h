#pragma once

// The wait before the next try of something that failed: short at first, doubling
// while it keeps failing, up to a ceiling, so a device that stays silent is asked
// less and less often but never given up on.

#include <algorithm>
#include <chrono>

namespace zarvix::core {

// Retries of a connection: 0.5 s, 1 s, 2 s, 4 s, then every 8 s.
inline constexpr std::chrono::milliseconds kFirstRetry{500};
inline constexpr std::chrono::milliseconds kLastRetry{8000};

class BackOff {
 public:
  using Duration = std::chrono::milliseconds;

  constexpr BackOff(Duration first = kFirstRetry, Duration last = kLastRetry)
      : first_(first), last_(std::max(first, last)), next_(first) {}

  // The wait before this try; the following one waits twice as long (at most the ceiling).
  Duration next() {
    const Duration wait = next_;
    next_ = std::min(next_ * 2, last_);
    return wait;
  }
  int nextMs() { return int(next().count()); }
  // It worked: the next failure starts again from the shortest wait.
  void reset() { next_ = first_; }

 private:
  Duration first_;
  Duration last_;
  Duration next_;
};

}  // namespace zarvix::core
