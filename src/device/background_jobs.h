#pragma once

// A device object's worker for the device I/O that must not run on the UI thread
// (opening an interface, connecting, link checks): jobs run one after another, in the
// order they were posted. The thread starts with the first job and ends by itself once
// it has been idle for a while, so a device that is gone keeps no thread.
//
// post() and stop() are called from one thread (the owner's); jobs report back on
// their own (the device object posts their results to the UI thread).

#include "core/worker_thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zarvix::device {

inline constexpr std::chrono::milliseconds kBackgroundIdleExit{1000};

class BackgroundJobs {
 public:
  using Job = std::function<void()>;

  explicit BackgroundJobs(std::chrono::milliseconds idleExit = kBackgroundIdleExit) : idleExit_(idleExit) {}
  ~BackgroundJobs() { stop(); }
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  void post(Job job);
  // Drops the queued jobs and waits for the running one, calling `cancel` right away and
  // every few milliseconds, so a job waiting on a device ends. Posting works again after.
  core::StopOutcome stop(const std::function<void()>& cancel = {});
  bool running() const;

 private:
  void run();

  const std::chrono::milliseconds idleExit_;
  mutable std::mutex mutex_;  // guards the members below (not thread_)
  std::condition_variable wake_;
  std::condition_variable retired_;
  std::deque<Job> jobs_;
  bool active_ = false;  // a worker takes jobs; it clears this when it ends
  bool stopping_ = false;
  std::thread thread_;  // owner's thread only
};

}  // namespace zarvix::device
