#pragma once

// The icon in the notification area. Clicks reach the caller as one callback
// message with the mouse action in lParam, the way the window procedure expects
// them. Where there is no tray (available() false) the caller minimises its
// window instead of hiding it.

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;

namespace zarvix::platform {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  static constexpr uint kCallbackMessage = 1025;
  // lParam values of kCallbackMessage.
  static constexpr qintptr kLeftButtonUp = 0x0202;
  static constexpr qintptr kLeftButtonDoubleClick = 0x0203;
  static constexpr qintptr kRightButtonUp = 0x0205;

  using Callback = std::function<void(uint message, qintptr lParam)>;

  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  static bool available();

  void setIcon(const QIcon& icon);
  void setToolTip(const QString& toolTip);
  QString toolTip() const;
  // Not owned. The desktop shows it: Qt pops it up on a right click where it draws the
  // icon, a StatusNotifierItem host asks for it itself. The callback still gets
  // kRightButtonUp where the desktop reports the click.
  void setContextMenu(QMenu* menu);
  QMenu* contextMenu() const;
  void setCallback(Callback callback) { callback_ = std::move(callback); }

  void show();
  void hide();
  bool isVisible() const;

 signals:
  void callbackMessage(uint message, qintptr lParam);

 private:
  void onActivated(QSystemTrayIcon::ActivationReason reason);

  QSystemTrayIcon* icon_;
  Callback callback_;
};

}  // namespace zarvix::platform
