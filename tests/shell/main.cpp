// The main() of the main window suites: a private data folder, and the application that
// times the UI thread's events (support/timed_application.h).

#include "core/debug_log.h"
#include "support/timed_application.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Device objects keep their profiles in the user's data folder: never the real one.
  QTemporaryDir userData;
  if (!userData.isValid()) return 1;
  qputenv("XDG_DATA_HOME", userData.path().toUtf8());
  zarvix::core::setDebugLogToStderr(false);
  zarvix::testing::TimedApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
