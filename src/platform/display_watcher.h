#pragma once

// Display changes from Qt's screen signals: screens coming and going, another primary
// screen, a screen's size or position, and its logical DPI. Screens added later are
// watched as well.

#include <QObject>
#include <QSize>

class QScreen;

namespace zarvix::platform {

// Width and height of the primary screen in device pixels, what devices are told
// (0 x 0 without a screen).
QSize primaryScreenPixels();

class DisplayWatcher : public QObject {
  Q_OBJECT
 public:
  // Needs a QGuiApplication; without one it watches nothing.
  explicit DisplayWatcher(QObject* parent = nullptr);

 signals:
  // The logical DPI of a screen changed (rounded to whole dots per inch).
  void dpiChanged(int dpi);
  // Screens added or removed, another primary screen, or a screen's geometry changed.
  void displayChanged();

 private slots:
  void onLogicalDpiChanged(qreal dpi);

 private:
  void watch(QScreen* screen);
};

}  // namespace zarvix::platform
