// One QApplication for the suite: device objects are widgets, the bus needs an event loop.

#include "core/debug_log.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the binary without the suite's environment, and without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zarvix::core::setDebugLogToStderr(false);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
