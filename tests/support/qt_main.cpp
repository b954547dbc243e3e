// The main() of test suites that need a QApplication (widgets, an event loop).

#include "core/debug_log.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the binary outside the test environment: never reach for a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zarvix::core::setDebugLogToStderr(false);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
