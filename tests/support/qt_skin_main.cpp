// The main() of test suites that need a QApplication and the program's skin index and
// English texts loaded. The application times the UI thread's events
// (support/timed_application.h).

#include "core/debug_log.h"
#include "support/timed_application.h"
#include "ui/resource_manager.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the binary outside the test environment: never reach for a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zarvix::core::setDebugLogToStderr(false);
  zarvix::testing::TimedApplication app(argc, argv);
  auto& resources = zarvix::ui::ResourceManager::instance();
  resources.setResourcePath(QStringLiteral(ZARVIX_SOURCE_DIR "/skin"));
  if (!resources.loadResourceIndex() || !resources.loadLanguage(QStringLiteral("lan_en.xml"))) return 2;
  return RUN_ALL_TESTS();
}
