// The main() of test suites that need a QApplication (widgets, an event loop). The
// application times how long the UI thread spends handling each event (nested events
// count once, with the event that contains them): the longest such time is how long the
// window was frozen.

#include "core/debug_log.h"
#include "support/event_timing.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace zarvix::testing {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration gLongest{};
int gDepth = 0;

class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    struct Timer {
      Clock::time_point start = Clock::now();
      Timer() { ++gDepth; }
      ~Timer() {
        if (--gDepth == 0) gLongest = std::max(gLongest, Clock::now() - start);
      }
    } timer;
    return QApplication::notify(receiver, event);
  }
};

}  // namespace

Clock::duration longestEventHandling() { return gLongest; }
void resetEventHandling() { gLongest = {}; }

}  // namespace zarvix::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the binary outside the test environment: never reach for a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zarvix::core::setDebugLogToStderr(false);
  zarvix::testing::TimedApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
