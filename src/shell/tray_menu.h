#pragma once

// The tray icon's menu as the desktop shows it. Desktops that take the menu over
// (StatusNotifierItem hosts, Wayland) place it themselves and may never report the
// click that would open a pop-up of our own, so the icon hands them a QMenu.
// Items, texts, icons and colours come from the skin's tray menu, which stays loaded
// but is never shown: choosing an item has that skin item send its "menu"
// notification, so the window routes it exactly as before.

#include "shell/tray_menu_style.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;

namespace zarvix::ui {
class Menu;
class MenuElement;
class PaintManager;
}  // namespace zarvix::ui

namespace zarvix::shell {

class TrayMenu : public QObject {
  Q_OBJECT
 public:
  // `owner` receives the items' notifications.
  explicit TrayMenu(ui::PaintManager* owner, QObject* parent = nullptr);
  ~TrayMenu() override;

  bool load(const QString& skinNameOrFile, QString* error = nullptr);
  QMenu* menu() const { return menu_.get(); }
  // The action of the skin item `name`, or null.
  QAction* action(const QString& name) const;
  // Texts, enabled state and visibility again from the skin items (after a language switch).
  void refresh();
  TrayMenuColours colours() const { return colours_; }

 private:
  void rebuild();
  void choose(const QString& name);

  QPointer<ui::PaintManager> owner_;
  QPointer<ui::Menu> items_;
  std::unique_ptr<QMenu> menu_;
  TrayMenuColours colours_;
};

}  // namespace zarvix::shell
