/*
 * Runs the device-manager tests inside one QApplication: it uses the offscreen platform unless one
 * is already set, keeps debug logging off stderr, and registers the program's control and device
 * classes before any test starts.
 */
#include "controls/register_controls.h"
#include "core/debug_log.h"
#include "device/zarvix_usb_device.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zarvix::core::setDebugLogToStderr(false);
  QApplication app(argc, argv);
  // Closing a test's last window must not quit the application that later tests still use.
  app.setQuitOnLastWindowClosed(false);
  zarvix::controls::registerProgramControls();
  zarvix::device::registerDeviceClasses();
  return RUN_ALL_TESTS();
}
