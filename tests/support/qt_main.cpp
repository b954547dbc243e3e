// The main() of test suites that need a QApplication (widgets, an event loop). The
// application times the UI thread's events (support/timed_application.h).

#include "core/debug_log.h"
#include "support/timed_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the binary outside the test environment: never reach for a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zarvix::core::setDebugLogToStderr(false);
  zarvix::testing::TimedApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
