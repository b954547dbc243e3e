/*
 * Tests BackgroundJobs, a queue whose jobs run one at a time on a worker thread. Jobs run in
 * posting order and off the caller's thread, and a throwing job does not stop the queue. An idle
 * worker ends after its timeout, and the next post starts another. stop() takes a cancel callback
 * that ends the running job, and the queued jobs are dropped.
 */
#include "device/background_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zarvix::device {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls by yielding rather than sleeping, and returns false once the limit passes, so a lost job
// fails the test instead of hanging it.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(BackgroundJobsTest, RunsJobsInOrderOffTheCallersThreadPastAJobThatThrows) {
  BackgroundJobs jobs;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<bool> offCaller{true};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 5; ++i) {
    // The throwing job is queued just before job 2, and jobs 2 to 4 must still run after it.
    if (i == 2) jobs.post([] { throw std::runtime_error("device gone"); });
    jobs.post([&, i] {
      offCaller = offCaller && std::this_thread::get_id() != caller;
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
  }
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    return order.size() == 5;
  }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(offCaller);
}

TEST(BackgroundJobsTest, AnIdleWorkerEndsAndTheNextJobStartsAnother) {
  // A 5 ms idle time lets each round see the worker end before the next post.
  BackgroundJobs jobs(5ms);
  std::atomic<int> ran{0};
  for (int round = 1; round <= 3; ++round) {
    jobs.post([&] { ++ran; });
    ASSERT_TRUE(waitFor([&] { return ran == round; }));
    ASSERT_TRUE(waitFor([&] { return !jobs.running(); })) << "round " << round;
  }
  // Posting right at the moment the worker gives up loses nothing either.
  for (int i = 0; i < 200; ++i) {
    jobs.post([&] { ++ran; });
    // The sleeps run from 0 to 5.5 ms in 0.5 ms steps (i % 12), so posts land just before, at and
    // after the idle limit; 3 + 200 = 203 runs are expected in all.
    std::this_thread::sleep_for(std::chrono::microseconds(500 * (i % 12)));  // around the idle time
  }
  EXPECT_TRUE(waitFor([&] { return ran == 203; }));
}

TEST(BackgroundJobsTest, StopCancelsTheRunningJobAndDropsTheQueuedOnes) {
  BackgroundJobs jobs;
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false, cancelled = false;
  std::atomic<int> later{0};
  jobs.post([&] {
    // Stands for a read that only a cancel ends.
    std::unique_lock lock(mutex);
    waiting = true;
    changed.notify_all();
    changed.wait(lock, [&] { return cancelled; });
  });
  for (int i = 0; i < 3; ++i) jobs.post([&] { ++later; });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 2s, [&] { return waiting; }));
  }
  const auto start = Clock::now();
  EXPECT_EQ(jobs.stop([&] {
    std::lock_guard lock(mutex);
    cancelled = true;
    changed.notify_all();
  }),
            core::StopOutcome::Ended);
  EXPECT_LT(Clock::now() - start, 500ms);
  EXPECT_FALSE(jobs.running());
  // The three queued jobs were dropped, not run.
  EXPECT_EQ(later, 0);

  jobs.post([&] { ++later; });
  EXPECT_TRUE(waitFor([&] { return later == 1; })) << "posting works again after a stop";
  EXPECT_EQ(BackgroundJobs().stop(), core::StopOutcome::NotRunning);
}

}  // namespace
}  // namespace zarvix::device
