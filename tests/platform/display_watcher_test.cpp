#include "platform/display_watcher.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zarvix::platform {
namespace {

// The offscreen platform changes no screen by itself, so the tests raise Qt's own
// screen signals the way the platform would.
class DisplayWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
  }
  QScreen* screen = nullptr;
  DisplayWatcher watcher;
  QSignalSpy dpi{&watcher, &DisplayWatcher::dpiChanged};
  QSignalSpy display{&watcher, &DisplayWatcher::displayChanged};
};

TEST_F(DisplayWatcherTest, ReportsDpiAndDisplayChanges) {
  emit screen->logicalDotsPerInchChanged(143.6);
  ASSERT_EQ(dpi.count(), 1);
  EXPECT_EQ(dpi.at(0).at(0).toInt(), 144);
  emit screen->geometryChanged(QRect(0, 0, 2560, 1440));
  emit qApp->primaryScreenChanged(screen);
  emit qApp->screenRemoved(screen);
  EXPECT_EQ(display.count(), 3);
  EXPECT_EQ(dpi.count(), 1);
}

TEST_F(DisplayWatcherTest, WatchesScreensAddedLaterOnce) {
  // Announcing the known screen again must not double its signals.
  emit qApp->screenAdded(screen);
  EXPECT_EQ(display.count(), 1);
  emit screen->logicalDotsPerInchChanged(96.0);
  EXPECT_EQ(dpi.count(), 1);
  emit screen->geometryChanged(QRect(0, 0, 800, 600));
  EXPECT_EQ(display.count(), 2);
}

}  // namespace
}  // namespace zarvix::platform
