#pragma once

// Pop-up menus built from a menu skin file:
//   <Menu width="160" bkcolor="#FF202228" inset="4,4,4,4">
//     <MenuElement name="exit" text="%[menu_exit]" icon="image/exit.svg"/>
//   </Menu>
// Choosing an item closes the menu and raises a "menu" notification through the
// owner's manager, with the item as sender (its name says which).

#include "ui/list.h"
#include "ui/paint_manager.h"

#include <QWidget>

#include <memory>

namespace zarvix::ui {

class MenuElement : public ListLabelElement {
  Q_OBJECT
 public:
  explicit MenuElement(QWidget* parent = nullptr);

  QString icon() const { return icon_; }
  void setIcon(const QString& skinPath);

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void paintStatusImage(QPainter& painter) override;

 private:
  QString icon_;
  int skinIconSize_ = 16;
};

class Menu : public QWidget {
  Q_OBJECT
 public:
  // `owner` receives the "menu" notifications (the menu's own manager when null). Without
  // a parent the menu belongs to the owner's window, which deletes it at the end.
  explicit Menu(PaintManager* owner, QWidget* parent = nullptr);
  ~Menu() override;

  bool load(const QString& skinNameOrFile, QString* error = nullptr);
  // Opens at a global position, moved so that it stays on the screen.
  void popup(const QPoint& globalPos);

  PaintManager* manager() { return &manager_; }
  MenuElement* findItem(const QString& name) const;
  QList<MenuElement*> items() const;
  // The size the menu opens with, from the skin (logical pixels, scaled).
  QSize menuSize() const;

  // Chooses an item as the user would.
  void activate(MenuElement* item);

 signals:
  void triggered(const QString& itemName);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  MenuElement* itemAt(const QPoint& pos) const;
  void setHotItem(int index);

  QPointer<PaintManager> owner_;
  PaintManager manager_;
  int hot_ = -1;
};

}  // namespace zarvix::ui
