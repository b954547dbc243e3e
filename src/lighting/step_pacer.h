#pragma once

// Turns light ticks into effect steps: one step per `threshold` ticks, and every step
// that fell due, so an effect keeps its speed when the light thread wakes late or on
// purpose only a few times a second. A wake-up so late that more than kMaxCatchUpSteps
// fell due (a suspended machine, a stopped debugger) runs that many and forgets the rest
// of the backlog: the effect does not race through minutes of steps.

#include <algorithm>
#include <cstdint>

namespace zarvix::lighting {

// Covers a quarter second of the fastest speed at the shortest tick, with room to spare.
inline constexpr int kMaxCatchUpSteps = 32;

class StepPacer {
 public:
  // Steps due after `ticks` more ticks at `threshold` ticks per step (taken as 1 when
  // lower). What is left over counts towards the next step.
  int add(int ticks, int threshold) {
    const std::int64_t per = std::max(threshold, 1);
    const std::int64_t total = std::int64_t(count_) + std::max(ticks, 0);
    count_ = int(total % per);
    return int(std::min<std::int64_t>(total / per, kMaxCatchUpSteps));
  }
  void reset() { count_ = 0; }
  int pending() const { return count_; }

 private:
  int count_ = 0;
};

}  // namespace zarvix::lighting
