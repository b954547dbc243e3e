#pragma once

// A vertical, scrolling list of items (ListLabelElement or any control), and the
// element type shared with Combo.

#include "ui/container.h"
#include "ui/label.h"

class QScrollBar;

namespace zarvix::ui {

class ListLabelElement : public Label {
  Q_OBJECT
 public:
  explicit ListLabelElement(QWidget* parent = nullptr);

  bool isSelected() const { return selected_; }
  // From the program: selects this item in its list or combo without notification.
  void setSelected(bool selected);
  // Position in its list or combo, -1 when it is in neither.
  int index() const;

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void textUpdated() override;
  QColor currentTextColor() const override;
  QColor currentBkColor() const override;
  void paintStatusImage(QPainter& painter) override;

 private:
  friend class List;
  friend class Combo;
  friend class Menu;
  void markSelected(bool selected);

  bool selected_ = false;

 protected:
  QColor hotBkColor_, selectedBkColor_;
  QString hotImage_, selectedImage_;
};

// Clicking an item selects it ("itemselect" from the list, wParam = new index, lParam =
// old index) and raises "itemclick" from the item; a double click raises "itemactivate".
// Up/Down move the selection. Items without a height get `itemheight` (default 24).
class List : public Container {
  Q_OBJECT
 public:
  explicit List(QWidget* parent = nullptr);

  int currentIndex() const { return current_; }
  Control* currentItem() const { return itemAt(current_); }
  // From the program: -1 clears the selection. Raises "itemselect" only with `notify`.
  bool selectItem(int index, bool notify = false);
  // Scrolls so that the item is in view.
  void ensureVisible(int index);
  int scrollOffset() const;
  QScrollBar* scrollBar() const { return scrollBar_; }
  // The item under a point of the list, -1 if none.
  int itemIndexAt(const QPoint& pos) const;

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void layoutChildren(const QRect& area) override;
  void itemAdded(Control* control, int index) override;
  void itemRemoved(Control* control, int index) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int itemHeight(const Control* item) const;
  // User selection: notifications included. False when the list was destroyed.
  bool userSelect(int index);

  QScrollBar* scrollBar_;
  int current_ = -1;
  int skinItemHeight_ = 24;
  int skinScrollBarWidth_ = 8;
  QColor scrollBarColor_{0x80, 0x80, 0x80, 0x90};
};

}  // namespace zarvix::ui
