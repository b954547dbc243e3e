/*
 * Checks the debug log's capture. Each call keeps one line without its trailing newline, and a
 * ring drops the oldest lines beyond kDebugLogRingCapacity. The logging macro formats nothing
 * while nobody listens, and lines written from several threads at once stay whole. The fixture
 * turns stderr output off and capture on before each test, and capture off after it.
 */
#include "core/debug_log.h"

#include <gtest/gtest.h>

#include <thread>

namespace zarvix::core {
namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  // Stderr is kept quiet while lines are captured so they can be read back.
  void SetUp() override {
    setDebugLogToStderr(false);
    setDebugLogCapture(true);
  }
  void TearDown() override { setDebugLogCapture(false); }
};

TEST_F(DebugLogTest, KeepsOneLinePerCallWithoutTrailingNewline) {
  debugLog("抓取设备线程设定退出\n");
  debugLog("second");
  EXPECT_EQ(debugLogLines(), (std::vector<std::string>{"抓取设备线程设定退出", "second"}));
}

TEST_F(DebugLogTest, RingKeepsOnlyTheNewestLines) {
  for (std::size_t i = 0; i < kDebugLogRingCapacity + 10; ++i) debugLog(std::to_string(i));
  auto lines = debugLogLines();
  ASSERT_EQ(lines.size(), kDebugLogRingCapacity);
  EXPECT_EQ(lines.front(), "10");
  EXPECT_EQ(lines.back(), std::to_string(kDebugLogRingCapacity + 9));
}

TEST_F(DebugLogTest, NothingIsFormattedWhileNobodyListens) {
  setDebugLogCapture(false);
  int formatted = 0;
  auto expensive = [&] {
    ++formatted;
    return std::string("line");
  };
  // With capture off nobody listens, so the macro must not evaluate its argument.
  ZARVIX_DEBUG_LOG(expensive());
  EXPECT_EQ(formatted, 0);
  EXPECT_FALSE(debugLogListening());

  setDebugLogCapture(true);
  ZARVIX_DEBUG_LOG(expensive());
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(debugLogLines(), std::vector<std::string>{"line"});
}

TEST_F(DebugLogTest, LinesFromSeveralThreadsArriveWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) debugLog("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& th : threads) th.join();
  auto lines = debugLogLines();
  // 4 threads times 200 lines; every one must be kept, so the ring must hold at least 800.
  ASSERT_EQ(lines.size(), 800u);
  for (const auto& line : lines) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}

}  // namespace
}  // namespace zarvix::core
