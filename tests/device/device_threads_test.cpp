/*
 * Tests the background-thread pieces of the device layer: the stoppable worker thread, the tick
 * counter, the light loop and the HID input reader. Each fixture turns debug-log capture on and
 * clears the log first, so that countLines sees only lines written during that test. The
 * light-loop tests replace the clock with FakeLoop, in which every wait the loop asks for moves
 * time forward by exactly that amount. That makes tick counts and wake-up counts exact and
 * repeatable. The real-clock and input-reader tests instead run on real threads and check upper
 * bounds on how long each stop takes.
 */
#include "core/debug_log.h"
#include "device/input_reader.h"
#include "device/light_loop.h"
#include "core/worker_thread.h"
#include "sim/virtual_catalogue.h"
#include "transport/recording_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zarvix::device {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// The exit line handed to each InputReader; counting it in the log shows how many reader threads
// logged their end.
constexpr char kInputThreadExitLineForTest[] = "MS 设备同步线程设定退出";

// Elapsed whole milliseconds on the steady clock, used for upper bounds on how long a stop took.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Counts exact matches of a line in the captured log, so the result depends on capture having been
// turned on in SetUp.
int countLines(const std::string& line) {
  const auto lines = core::debugLogLines();
  return int(std::count(lines.begin(), lines.end(), line));
}

// Gives every test an empty, capturing log, so line counts are per test; capture is turned off
// again afterwards.
class LogCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::setDebugLogCapture(true);
    core::clearDebugLog();
  }
  void TearDown() override { core::setDebugLogCapture(false); }
};

// --- worker threads ------------------------------------------------------------------

using WorkerThreadTest = LogCaptureTest;

// The body polls its stop event every 1 ms, so stop must return Ended well under 200 ms and log
// the ended line once. A second stop on the stopped thread reports NotRunning.
TEST_F(WorkerThreadTest, StopEndsABodyWaitingOnItsEventWellWithinTheBound) {
  core::WorkerThread thread;
  thread.start([](const core::StopEvent& stop) {
    while (!stop.waitFor(1ms)) {
    }
  });
  EXPECT_TRUE(thread.running());
  const auto start = Clock::now();
  EXPECT_EQ(thread.stop(core::kThreadStopBound), core::StopOutcome::Ended);
  EXPECT_LT(msSince(start), 200);
  EXPECT_FALSE(thread.running());
  EXPECT_EQ(countLines(core::kThreadEndedLine), 1);
  EXPECT_EQ(thread.stop(), core::StopOutcome::NotRunning);
}

// The body ignores its event and sleeps 150 ms. A 30 ms bound makes stop report TimedOut, but stop
// must still join: done is already true when it returns. Only the timed-out line is logged.
TEST_F(WorkerThreadTest, ABodyOverrunningTheBoundIsLoggedAsTimedOutAndStillWaitedFor) {
  core::WorkerThread thread;
  std::atomic<bool> done{false};
  thread.start([&done](const core::StopEvent&) {
    std::this_thread::sleep_for(150ms);
    done = true;
  });
  EXPECT_EQ(thread.stop(30ms), core::StopOutcome::TimedOut);
  EXPECT_TRUE(done.load()) << "stop returned while the body could still touch its owner";
  EXPECT_EQ(countLines(core::kThreadTimedOutLine), 1);
  EXPECT_EQ(countLines(core::kThreadEndedLine), 0);
}

// Calling start on a running thread has to end the first body before start returns, so firstEnded
// is 1. The event must also be reset, or the second body would see the old stop at once and never
// loop. The test waits up to 1 s for three loops.
TEST_F(WorkerThreadTest, StartingAgainStopsTheRunningBodyAndClearsTheEvent) {
  core::WorkerThread thread;
  std::atomic<int> firstEnded{0};
  std::atomic<int> secondLoops{0};
  thread.start([&](const core::StopEvent& stop) {
    while (!stop.waitFor(1ms)) {
    }
    ++firstEnded;
  });
  thread.start([&](const core::StopEvent& stop) {
    while (!stop.waitFor(1ms)) ++secondLoops;
  });
  EXPECT_EQ(firstEnded.load(), 1);
  const auto start = Clock::now();
  while (secondLoops.load() < 3 && msSince(start) < 1000) std::this_thread::sleep_for(1ms);
  EXPECT_GE(secondLoops.load(), 3) << "the second body saw the first one's stop";
  EXPECT_EQ(thread.stop(), core::StopOutcome::Ended);
}

// An exception escaping the body does not reach the caller of stop, which still reports Ended.
TEST_F(WorkerThreadTest, ABodyThatThrowsEndsItsThreadOnly) {
  core::WorkerThread thread;
  thread.start([](const core::StopEvent&) { throw std::runtime_error("decoder broke"); });
  EXPECT_EQ(thread.stop(), core::StopOutcome::Ended);
}

// --- tick counting -------------------------------------------------------------------

TEST(TickCounterTest, CountsWholeSlicesAndCarriesTheRemainder) {
  // Slices are counted from t0 and the remainder carries over. At 15 ms no boundary has passed. At
  // 16 ms one has. At 47 ms only 32 has passed. At 64 ms both 48 and 64 have. A repeat of 64 and
  // an earlier 60 give 0. At 240 ms the boundaries 80 through 240 give 11.
  TickCounter counter(16ms);
  const Clock::time_point t0{};
  counter.restart(t0);
  struct Step {
    int atMs;
    int ticks;
  };
  const Step steps[] = {{15, 0}, {16, 1}, {47, 1}, {64, 2}, {64, 0}, {60, 0}, {240, 11}};
  for (const Step& s : steps) EXPECT_EQ(counter.advance(t0 + std::chrono::milliseconds(s.atMs)), s.ticks) << s.atMs;
  // At 250 ms the next boundary is 256, 6 ms away.
  EXPECT_EQ(counter.untilNextTick(t0 + 250ms), 6ms);
}

// A fake clock that the loop's own waits move forward; the "stop" comes at `limit`.
struct FakeLoop {
  // Fake current time, moved only by the loop's own waits.
  Clock::time_point now{};
  // Time at which a wait reports that stop was requested.
  Clock::time_point limit{};
  // Number of waits the loop made, a measure of how often it woke.
  int wakeups = 0;
  // Builds a timing whose now reads the fake clock and whose wait never returns early. It jumps
  // the clock by the full requested duration and reports stop once the limit is reached.
  LightLoopTiming timing(std::chrono::milliseconds period) {
    LightLoopTiming t;
    t.tickPeriod = period;
    t.now = [this] { return now; };
    t.wait = [this](const core::StopEvent&, std::chrono::nanoseconds d) {
      now += std::chrono::duration_cast<Clock::duration>(d);
      ++wakeups;
      return now >= limit;
    };
    return t;
  }
};

using LightLoopTest = LogCaptureTest;

TEST_F(LightLoopTest, TicksFollowMonotonicTimeAndTheLoopSleepsBetweenThem) {
  struct Case {
    std::chrono::milliseconds period;
    int runMs;
    int ticks;
  };
  // Keyboard and mouse: a tick per 16 ms; pad and headset: one per 31 ms cycle.
  const Case cases[] = {{kLightTickPeriod, 1600, 100}, {kCycleTickPeriod, 3100, 100}};
  for (const Case& c : cases) {
    FakeLoop fake;
    // Without the extra 1 ms, the wait that reaches the 100th tick would report stop first and
    // that tick would be lost.
    fake.limit = fake.now + std::chrono::milliseconds(c.runMs) + 1ms;  // the last tick falls due before the stop
    int ticks = 0;
    // The hooks say the device is always open and never synchronised, and the tick hook sums what
    // it is handed. No unseen hook is given.
    LightLoopHooks hooks{[] { return true; }, [] { return false; }, [&](int n) { ticks += n; }, {}};
    core::StopEvent stop;
    runLightLoop(stop, hooks, fake.timing(c.period), "light loop ended");
    EXPECT_EQ(ticks, c.ticks) << c.period.count();
    // Allowing only a few wake-ups beyond the tick count shows the loop sleeps until the next tick
    // instead of polling.
    EXPECT_LE(fake.wakeups, c.ticks + 3) << "woke far more often than it ticks";
  }
  // Each of the two runs logs the exit line it was given once.
  EXPECT_EQ(countLines("light loop ended"), 2);
}

// The device is closed until 400 ms and synchronised until 800 ms, then it ticks until 1600 ms.
// That is 800 / 16 = 50 ticks, and the first delivery must be 1, not a backlog of the skipped
// time.
TEST_F(LightLoopTest, NothingIsComputedWhileClosedOrSynchronisedAndNoBacklogFollows) {
  FakeLoop fake;
  const Clock::time_point start = fake.now;
  fake.limit = start + 1600ms;
  bool open = false;
  std::vector<int> calls;
  LightLoopHooks hooks{[&] { return open || fake.now >= start + 400ms; },
                       [&] { return fake.now < start + 800ms; },
                       [&](int n) { calls.push_back(n); }, {}};
  core::StopEvent stop;
  runLightLoop(stop, hooks, fake.timing(kLightTickPeriod), "light loop ended");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), 1) << "ticks of the closed or synchronised time were delivered late";
  int total = 0;
  for (int n : calls) total += n;
  EXPECT_NEAR(total, 50, 1);  // only the last 800 ms count
  // Expected wake-ups: 4 while closed, 25 while synchronised and 50 while ticking, about 79 in
  // all.
  EXPECT_LT(fake.wakeups, 120);  // 100 ms pauses while closed, tick-long ones while synchronised
}

// The picture is unseen for the first second. Ticks are still counted in full: 2000 / 16 = 125,
// with the extra 1 ms letting the tick at 2000 arrive. About 62 of the wake-ups come from the seen
// second.
TEST_F(LightLoopTest, AnUnseenPictureIsComputedRarelyButKeepsItsSpeed) {
  FakeLoop fake;
  const Clock::time_point start = fake.now;
  fake.limit = start + 2000ms + 1ms;
  int ticks = 0;
  LightLoopHooks hooks{[] { return true; }, [] { return false; }, [&](int n) { ticks += n; },
                       [&] { return fake.now < start + 1000ms; }};
  core::StopEvent stop;
  runLightLoop(stop, hooks, fake.timing(kLightTickPeriod), "light loop ended");
  EXPECT_EQ(ticks, 125) << "every 16 ms tick of the 2 s is counted";
  // About 4 wake-ups in the unseen second and one per tick in the seen one (125 if
  // the unseen second ran at full rate).
  EXPECT_LT(fake.wakeups, 72);
  EXPECT_GT(fake.wakeups, 50);
}

// Runs on the default timing and a real thread for 200 ms. The tick count may not exceed elapsed
// time over 16 ms plus one, must reach at least 3, and the stop must come back within 200 ms.
TEST_F(LightLoopTest, OnARealClockItNeverRunsFasterThanTheTickAndStopsPromptly) {
  std::atomic<int> ticks{0};
  LightLoopHooks hooks{[] { return true; }, [] { return false; }, [&](int n) { ticks += n; }, {}};
  core::WorkerThread thread;
  const auto start = Clock::now();
  // The loop logs the exit line it is given, so the test can count it.
  thread.start([&](const core::StopEvent& stop) { runLightLoop(stop, hooks, LightLoopTiming{}, "KB灯光线程设定退出"); });
  std::this_thread::sleep_for(200ms);
  const auto stopAt = Clock::now();
  EXPECT_EQ(thread.stop(), core::StopOutcome::Ended);
  EXPECT_LT(msSince(stopAt), 200);
  EXPECT_LE(ticks.load(), msSince(start) / 16 + 1);
  EXPECT_GE(ticks.load(), 3);
  EXPECT_EQ(countLines("KB灯光线程设定退出"), 1);
}

// --- input threads -------------------------------------------------------------------

constexpr const char* kKeyboardEvents = "virtual:keyboard#vid_320f&pid_505b&mi_01&col03";

// Plugs a virtual keyboard that reports into a RecordingModel. TearDown unplugs every device on
// the virtual bus so the next test starts empty. Usages arrive on the reader's thread and are
// handed to the test thread under the mutex.
class InputReaderTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    model = std::make_shared<testing::RecordingModel>();
    keyboard = sim::plugVirtualDevice("keyboard", model);
    ASSERT_NE(keyboard, nullptr);
  }
  void TearDown() override {
    transport::VirtualBus::instance().unplugAll();
    LogCaptureTest::TearDown();
  }

  // Runs on the reader thread. The lock is released before notifying, so the waiting thread can
  // take it at once.
  void collect(std::uint16_t usage) {
    {
      std::lock_guard lock(mutex);
      usages.push_back(usage);
    }
    changed.notify_all();
  }
  bool waitForUsages(std::size_t n) {
    std::unique_lock lock(mutex);
    // The predicate covers usages that arrived before the wait began as well as spurious wake-ups;
    // the wait gives up after 2 s.
    return changed.wait_for(lock, 2s, [&] { return usages.size() >= n; });
  }

  std::shared_ptr<testing::RecordingModel> model;
  std::shared_ptr<transport::VirtualDevice> keyboard;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint16_t> usages;
};

// The expected values show how a report maps to its first usage. The report id 0x03 is skipped and
// the next two bytes are read low byte first, so 0x01, 0x04 gives 0x401.
TEST_F(InputReaderTest, EachReportReachesTheHandlerAsItsFirstUsage) {
  transport::HidDevice events;
  ASSERT_TRUE(events.open(kKeyboardEvents, true, true, true, false));
  InputReader reader;
  reader.start(events, [this](std::uint16_t u) { collect(u); }, kInputThreadExitLineForTest);
  // Gives the reader thread time to start before the reports are sent.
  std::this_thread::sleep_for(20ms);
  keyboard->sendInputReport(std::vector<std::uint8_t>{0x03, 0x01, 0x04});
  keyboard->sendInputReport(std::vector<std::uint8_t>{0x03, 0x02, 0x04});
  ASSERT_TRUE(waitForUsages(2));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(usages, (std::vector<std::uint16_t>{0x401, 0x402}));
  }
  EXPECT_EQ(reader.stop(), core::StopOutcome::Ended);
}

// With the device not answering, the read blocks. Each stop must cancel it, end within
// kShortInputStopBound and leave the reader able to start again.
TEST_F(InputReaderTest, StopEndsAReadBlockedOnASilentDeviceWithinTheBound) {
  keyboard->setFault(transport::VirtualFault::NoAnswer);
  transport::HidDevice events;
  ASSERT_TRUE(events.open(kKeyboardEvents, true, true, true, false));
  InputReader reader;
  // Stopping right after starting races the reader into its read after the first
  // cancel; with a pause it is certainly blocked in the read.
  for (auto pause : {0ms, 0ms, 1ms, 0ms, 30ms, 0ms, 2ms, 30ms}) {
    reader.start(events, [this](std::uint16_t u) { collect(u); }, kInputThreadExitLineForTest);
    std::this_thread::sleep_for(pause);
    const auto start = Clock::now();
    // A bound overrun would report TimedOut, and the log check below would then fail as well.
    EXPECT_EQ(reader.stop(kShortInputStopBound), core::StopOutcome::Ended);
    EXPECT_LT(msSince(start), kShortInputStopBound.count());
    EXPECT_FALSE(reader.running());
  }
  // One exit line per entry in the pause list, and no thread overran its bound.
  EXPECT_EQ(countLines(kInputThreadExitLineForTest), 8);
  EXPECT_EQ(countLines(core::kThreadTimedOutLine), 0);
}

// A HidDevice that was never opened must not hang the reader or call the handler.
TEST_F(InputReaderTest, AReaderOnAClosedDeviceStopsPromptly) {
  transport::HidDevice never;
  InputReader reader;
  reader.start(never, [this](std::uint16_t u) { collect(u); }, kInputThreadExitLineForTest);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(reader.stop(kShortInputStopBound), core::StopOutcome::Ended);
  std::lock_guard lock(mutex);
  EXPECT_TRUE(usages.empty());
}

}  // namespace
}  // namespace zarvix::device
