/*
 * Wraps a QSystemTrayIcon and turns its activations into one callback message whose lParam names
 * the mouse action. Each click reaches the callbackMessage signal first and the setCallback
 * function second, and a throwing handler is caught and logged.
 */
#include "platform/tray_icon.h"

#include "core/debug_log.h"

#include <QMenu>

#include <exception>
#include <string>

namespace zarvix::platform {

// The QSystemTrayIcon has this object as its Qt parent, so it is deleted along with it and the
// defaulted destructor needs no cleanup.
TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
  connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::setIcon(const QIcon& icon) { icon_->setIcon(icon); }

void TrayIcon::setToolTip(const QString& toolTip) { icon_->setToolTip(toolTip); }

QString TrayIcon::toolTip() const { return icon_->toolTip(); }

void TrayIcon::setContextMenu(QMenu* menu) { icon_->setContextMenu(menu); }

QMenu* TrayIcon::contextMenu() const { return icon_->contextMenu(); }

void TrayIcon::show() {
  // Without a tray this only logs; show() is still called.
  if (!available()) ZARVIX_DEBUG_LOG("tray: no notification area on this desktop");
  icon_->show();
}

void TrayIcon::hide() { icon_->hide(); }

bool TrayIcon::isVisible() const { return icon_->isVisible(); }

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
  qintptr action = 0;
  switch (reason) {
    case QSystemTrayIcon::Trigger: action = kLeftButtonUp; break;
    case QSystemTrayIcon::DoubleClick: action = kLeftButtonDoubleClick; break;
    case QSystemTrayIcon::Context: action = kRightButtonUp; break;
    // Middle clicks and unknown reasons send nothing.
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown: return;
  }
  try {
    // The signal goes out before the callback, so a directly connected slot that throws skips the
    // callback for this click.
    emit callbackMessage(kCallbackMessage, action);
    if (callback_) callback_(kCallbackMessage, action);
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("tray: click handler failed: ") + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG("tray: click handler failed");
  }
}

}  // namespace zarvix::platform
