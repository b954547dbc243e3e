/*
 * Counts fixed slices of steady time and drives the light thread. On each wake-up the loop checks
 * the channel and synchronisation, passes the whole ticks that have passed to the tick hook, then
 * sleeps until the next tick is due.
 */
#include "device/light_loop.h"

#include "core/debug_log.h"

namespace zarvix::device {

int TickCounter::advance(SteadyClock::time_point now) {
  if (!started_) {
    restart(now);
    return 0;
  }
  if (now <= last_) return 0;
  // Example: a 16 ms period, last at 0 and now at 40 ms give 2 ticks and move last to 32, so the 8
  // ms left count toward the next tick.
  const auto ticks = (now - last_) / period_;
  last_ += ticks * period_;
  return ticks > 1'000'000 ? 1'000'000 : static_cast<int>(ticks);
}

std::chrono::nanoseconds TickCounter::untilNextTick(SteadyClock::time_point now) const {
  if (!started_) return period_;
  const auto due = last_ + period_;
  return due > now ? std::chrono::nanoseconds(due - now) : std::chrono::nanoseconds::zero();
}

void runLightLoop(const core::StopEvent& stop, const LightLoopHooks& hooks, const LightLoopTiming& timing,
                  const char* exitLine) {
  TickCounter counter(timing.tickPeriod);
  counter.restart(timing.now());
  std::chrono::nanoseconds pause = std::chrono::milliseconds(1);
  while (!timing.wait(stop, pause)) {
    if (hooks.channelOpen && !hooks.channelOpen()) {
      pause = kClosedChannelPause;
      // Restarted so that a long spell with the channel closed leaves no burst of ticks when it
      // opens.
      counter.restart(timing.now());
      continue;
    }
    const auto now = timing.now();
    if (hooks.synchronised && hooks.synchronised()) {
      // Nothing is computed meanwhile, and no backlog of ticks is left for afterwards.
      counter.restart(now);
      pause = counter.untilNextTick(now);
      continue;
    }
    const int ticks = counter.advance(now);
    if (ticks > 0 && hooks.tick) hooks.tick(ticks);
    pause = counter.untilNextTick(timing.now());
    // For example, 10 ms left at a 16 ms period becomes 244 ms.
    if (hooks.unseen && hooks.unseen()) pause += kUnseenLightPause - counter.period();
    if (pause <= std::chrono::nanoseconds::zero()) pause = std::chrono::milliseconds(1);
  }
  core::debugLog(exitLine);
}

}  // namespace zarvix::device
