/*
 * Runs posted jobs in order on at most one lazily started thread. post() queues under mutex_ and
 * starts a thread only when active_ is false; run() takes jobs until it has waited idleExit_ with
 * an empty queue or sees stopping_, then clears active_ and returns. stop() clears the queue, sets
 * stopping_ and repeatedly cancels and waits on retired_ until active_ is false, then joins and
 * clears stopping_.
 */
#include "device/background_jobs.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"
#include "core/thread_name.h"

#include <exception>
#include <string>

namespace zarvix::device {

namespace {
constexpr std::chrono::milliseconds kCancelRepeat{5};
}

void BackgroundJobs::post(Job job) {
  if (!job) return;
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // A worker that is still active takes the job: it only retires under this lock,
    // after finding the queue empty.
    if (!active_) active_ = start = true;
  }
  if (!start) {
    wake_.notify_one();
    return;
  }
  // That thread has set active_ false under the lock and is returning, so this join ends quickly.
  if (thread_.joinable()) thread_.join();  // a retired worker, already on its way out
  thread_ = std::thread([this] {
    core::nameThisThread("zx-background");
    run();
  });
}

void BackgroundJobs::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // A timeout with the queue still empty retires the worker; a job posted during the wait
      // wakes it.
      const bool woken = wake_.wait_for(lock, idleExit_, [this] { return stopping_ || !jobs_.empty(); });
      if (!woken || stopping_) {
        active_ = false;
        retired_.notify_all();
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs outside the lock, so post() can queue more jobs while it runs.
    core::runGuarded("background device job", job);
  }
}

core::StopOutcome BackgroundJobs::stop(const std::function<void()>& cancel) {
  {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    // The queue is cleared even when no thread exists.
    if (!thread_.joinable()) return core::StopOutcome::NotRunning;
    stopping_ = true;
  }
  wake_.notify_all();
  for (;;) {
    if (cancel) cancel();
    std::unique_lock lock(mutex_);
    // Each round waits at most 5 ms and then calls cancel again; a worker that has already retired
    // breaks the loop at once.
    if (retired_.wait_for(lock, kCancelRepeat, [this] { return !active_; })) break;
  }
  thread_.join();
  std::lock_guard lock(mutex_);
  // Cleared after the join, or the next worker started by post() would exit at once.
  stopping_ = false;
  return core::StopOutcome::Ended;
}

bool BackgroundJobs::running() const {
  std::lock_guard lock(mutex_);
  return active_;
}

}  // namespace zarvix::device
