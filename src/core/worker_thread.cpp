/*
 * StopEvent is a flag that stays set until reset, guarded by its own mutex and condition variable.
 * WorkerThread runs a body with its stop event and sets finished_ under mutex_ when the body
 * returns. stop() sets the event, then loops: it calls cancel and waits 5 ms for finished_. It
 * logs the time-out once at the bound and keeps waiting, then joins.
 */
#include "core/worker_thread.h"

#include "core/thread_name.h"

#include "core/debug_log.h"
#include "core/guarded_call.h"

#include <exception>

namespace zarvix::core {

namespace {
constexpr std::chrono::milliseconds kCancelRepeat{5};
}

void StopEvent::set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void StopEvent::reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool StopEvent::isSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool StopEvent::waitFor(std::chrono::nanoseconds timeout) const {
  std::unique_lock lock(mutex_);
  // A zero or negative timeout only polls the flag, without waiting.
  if (timeout <= std::chrono::nanoseconds::zero()) return set_;
  return changed_.wait_for(lock, timeout, [this] { return set_; });
}

WorkerThread::~WorkerThread() { stop(); }

bool WorkerThread::running() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !finished_;
}

void WorkerThread::start(Body body, const char* name) {
  // The old thread is stopped before the event is cleared, so it still sees the event set.
  stop();
  stop_.reset();
  {
    std::lock_guard lock(mutex_);
    finished_ = false;
  }
  thread_ = std::thread([this, body = std::move(body), name] {
    nameThisThread(name);
    // The body's exceptions are caught and logged; one escaping the thread function would end the
    // program.
    runGuarded("worker thread", [&] { body(stop_); });
    {
      std::lock_guard lock(mutex_);
      // finished_ is set under the lock before notifying, so stop()'s predicate cannot miss it.
      finished_ = true;
    }
    finishedChanged_.notify_all();
  });
}

StopOutcome WorkerThread::stop(std::chrono::milliseconds bound, const std::function<void()>& cancel) {
  if (!thread_.joinable()) return StopOutcome::NotRunning;
  stop_.set();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool ended = false;
  bool logged = false;
  for (;;) {
    if (cancel) cancel();
    std::unique_lock lock(mutex_);
    if (finishedChanged_.wait_for(lock, kCancelRepeat, [this] { return finished_; })) {
      // A body that ends only after the time-out line was logged returns TimedOut, not Ended.
      ended = !logged;
      break;
    }
    lock.unlock();
    // The time-out is logged once; the loop itself has no limit.
    if (!logged && std::chrono::steady_clock::now() >= deadline) {
      core::debugLog(kThreadTimedOutLine);
      logged = true;
    }
  }
  thread_.join();
  if (ended) core::debugLog(kThreadEndedLine);
  return ended ? StopOutcome::Ended : StopOutcome::TimedOut;
}

}  // namespace zarvix::core
