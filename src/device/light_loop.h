#pragma once

// The light thread's loop, without Qt so that it can run under the thread sanitizer.
//
// The effect speeds were tuned on a clock that moved in steps of about 16 ms, with a
// tick counted whenever it moved: so a tick here is a fixed slice of monotonic time,
// and between ticks the thread sleeps until the next one (or its stop event). The
// mouse pad and the headset counted one tick per loop cycle of about two such steps.

#include "core/worker_thread.h"

#include <chrono>
#include <functional>

namespace zarvix::device {

using SteadyClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kLightTickPeriod{16};     // keyboard, mouse
inline constexpr std::chrono::milliseconds kCycleTickPeriod{31};     // mouse pad, headset
inline constexpr std::chrono::milliseconds kClosedChannelPause{100}; // command channel not open

// Whole ticks passed since the last call; the remainder carries over, so ticks are
// neither lost nor doubled by late wake-ups.
class TickCounter {
 public:
  explicit TickCounter(std::chrono::nanoseconds period) : period_(period.count() > 0 ? period : kLightTickPeriod) {}
  void restart(SteadyClock::time_point now) { last_ = now; started_ = true; }
  int advance(SteadyClock::time_point now);
  // Time left until the next tick falls due.
  std::chrono::nanoseconds untilNextTick(SteadyClock::time_point now) const;
  std::chrono::nanoseconds period() const { return period_; }

 private:
  std::chrono::nanoseconds period_;
  SteadyClock::time_point last_{};
  bool started_ = false;
};

// While nobody sees the picture and nothing streams it, the loop computes a few times a
// second instead of every tick; the ticks are still counted, so effects keep their speed.
inline constexpr std::chrono::milliseconds kUnseenLightPause{250};

struct LightLoopHooks {
  std::function<bool()> channelOpen;   // the command channel
  std::function<bool()> synchronised;  // the main window drives the lights
  std::function<void(int ticks)> tick;
  std::function<bool()> unseen;        // optional: nobody looks and nothing is streamed
};

struct LightLoopTiming {
  std::chrono::nanoseconds tickPeriod = kLightTickPeriod;
  // Injectable for tests: the clock and the wait on the stop event (true when set).
  std::function<SteadyClock::time_point()> now = [] { return SteadyClock::now(); };
  std::function<bool(const core::StopEvent&, std::chrono::nanoseconds)> wait =
      [](const core::StopEvent& stop, std::chrono::nanoseconds d) { return stop.waitFor(d); };
};

// Runs until the stop event is set; writes `exitLine` to the debug log on the way out.
void runLightLoop(const core::StopEvent& stop, const LightLoopHooks& hooks, const LightLoopTiming& timing,
                  const char* exitLine);

}  // namespace zarvix::device
