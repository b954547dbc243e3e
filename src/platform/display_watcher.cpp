/*
 * Turns Qt's application-level and per-screen signals into two signals, displayChanged and
 * dpiChanged. The constructor hooks every existing screen and the application's screen added,
 * removed and primary-changed signals. A newly added screen is hooked before displayChanged is
 * emitted. primaryScreenPixels gives the primary screen's size in device pixels.
 */
#include "platform/display_watcher.h"

#include "core/debug_log.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSizeF>

#include <cmath>
#include <string>

namespace zarvix::platform {

QSize primaryScreenPixels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  // Logical geometry times the pixel ratio; for example, 1920x1080 at ratio 1.5 gives 2880x1620,
  // rounded to whole pixels by toSize.
  return (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
}

DisplayWatcher::DisplayWatcher(QObject* parent) : QObject(parent) {
  // The cast fails when only a QCoreApplication exists, or no application at all.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) {
    ZARVIX_DEBUG_LOG("display watcher: no GUI application, display changes go unnoticed");
    return;
  }
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
    watch(screen);
    emit displayChanged();
  });
  // A removed screen needs no disconnect, because Qt drops a sender's connections when the QScreen
  // is destroyed.
  connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { emit displayChanged(); });
  connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { emit displayChanged(); });
}

void DisplayWatcher::watch(QScreen* screen) {
  if (!screen) return;
  // A screen announced twice is still watched once.
  connect(screen, &QScreen::geometryChanged, this, &DisplayWatcher::displayChanged, Qt::UniqueConnection);
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, &DisplayWatcher::onLogicalDpiChanged,
          Qt::UniqueConnection);
}

void DisplayWatcher::onLogicalDpiChanged(qreal dpi) {
  ZARVIX_DEBUG_LOG("display: logical DPI now " + std::to_string(dpi));
  // Rounded with lround, so 96.5 becomes 97 (halves round away from zero).
  emit dpiChanged(int(std::lround(dpi)));
}

}  // namespace zarvix::platform
