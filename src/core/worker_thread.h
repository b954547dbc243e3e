#pragma once

// The device object's worker threads: a manual-reset stop event and a thread that
// ends on its own once the event is set. Nothing is ever killed: every wait of a
// thread body includes the stop event, and a body that blocks in a read gets it
// cancelled through the `cancel` hook the owner passes to stop().

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zarvix::core {

class StopEvent {
 public:
  void set();
  void reset();
  bool isSet() const;
  // True as soon as the event is set; false when the time ran out first.
  bool waitFor(std::chrono::nanoseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_ = false;
};

// How a stop ended; each outcome has its debug line.
enum class StopOutcome { NotRunning, Ended, TimedOut };

inline constexpr std::chrono::milliseconds kThreadStopBound{1000};
inline constexpr char kThreadEndedLine[] = "线程退出：：对象处于激发状态";
inline constexpr char kThreadTimedOutLine[] = "线程退出：：对象处于非激发状态，超时";

class WorkerThread {
 public:
  using Body = std::function<void(const StopEvent& stop)>;

  WorkerThread() = default;
  ~WorkerThread();  // stops the thread (without a cancel hook)
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Stops a running thread first. The event starts cleared. `name` (a literal) names the
  // thread for per-thread figures.
  void start(Body body, const char* name = nullptr);
  // Sets the event and waits up to `bound` for the body to return, calling `cancel`
  // (when given) right away and again every few milliseconds, so a read that began
  // just after a cancel is ended too. A body still running at the bound is logged as
  // a time-out and then waited for: it is never abandoned while it can touch its owner.
  StopOutcome stop(std::chrono::milliseconds bound = kThreadStopBound,
                   const std::function<void()>& cancel = {});
  bool running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable finishedChanged_;
  bool finished_ = true;
  StopEvent stop_;
  std::thread thread_;
};

}  // namespace zarvix::core
