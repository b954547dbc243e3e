#pragma once

// Shared pieces of the control tests: the fixture skin folder, mouse input that goes
// through the window the way a real pointer does (presses on a key reach the key, and
// the key keeps the mouse until release), and pixels of a rendered window.

#include "controls/register_controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_test_support.h"

#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace zarvix::controls::test {

inline QString fixtureSkinDir() { return QStringLiteral(ZARVIX_SOURCE_DIR "/tests/controls/fixtures/skin"); }

inline void useFixtureSkin() {
  ui::ResourceManager& rm = ui::ResourceManager::instance();
  rm.setResourcePath(fixtureSkinDir());
  rm.setTextQueryCallback(nullptr);
  registerProgramControls();
}

// Positions are in the window's coordinates.
class Pointer {
 public:
  // The window gets its platform window when shown: looked up at each event.
  explicit Pointer(QWidget& window) : window_(window) {}
  void press(QPoint at) { QTest::mousePress(handle(), Qt::LeftButton, {}, at); }
  void move(QPoint to) { QTest::mouseMove(handle(), to); }
  void release(QPoint at) { QTest::mouseRelease(handle(), Qt::LeftButton, {}, at); }
  void click(QPoint at) { QTest::mouseClick(handle(), Qt::LeftButton, {}, at); }
  void doubleClick(QPoint at) { QTest::mouseDClick(handle(), Qt::LeftButton, {}, at); }
  // Press, two moves on the way, release: what a hand does.
  void drag(QPoint from, QPoint to) {
    press(from);
    move((from + to) / 2);
    move(to);
    release(to);
  }

 private:
  QWindow* handle() { return window_.windowHandle(); }
  QWidget& window_;
};

inline QColor pixel(QWidget& window, QPoint at) { return window.grab().toImage().pixelColor(at); }

}  // namespace zarvix::controls::test
