#pragma once

// Controls that hold other controls and lay them out.
//   Container         every child fills the area (fixed-size children sit at the top left)
//   VerticalLayout    children stacked top to bottom
//   HorizontalLayout  children side by side
//   TabLayout         one child shown at a time

#include "ui/control.h"

#include <QList>

namespace zarvix::ui {

class Container : public Control {
  Q_OBJECT
 public:
  explicit Container(QWidget* parent = nullptr);
  ~Container() override;

  // Takes ownership; the control leaves its previous container.
  virtual bool add(Control* control);
  virtual bool addAt(Control* control, int index);
  // Takes the control out; deletes it (later, safely) when `destroy` is set, else it is
  // left without parent and owned by the caller.
  virtual bool remove(Control* control, bool destroy = true);
  void removeAll();
  bool addChildControl(Control* child) override { return add(child); }
  void relayoutContent(bool force) override { relayout(force); }
  int count() const { return int(items_.size()); }
  Control* itemAt(int index) const;
  int indexOf(const Control* control) const { return int(items_.indexOf(const_cast<Control*>(control))); }

  QMargins inset() const { return inset_; }
  void setInset(const QMargins& inset);
  int childPadding() const { return childPadding_; }
  void setChildPadding(int padding);
  Qt::Alignment childAlign() const { return childAlign_; }

  // Lays the children out now. Without `force` an unchanged container is left alone.
  void relayout(bool force = false);
  // Lays the children out from the event loop (coalesced).
  void invalidateLayout();

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  // Places the visible children inside `area` (rect() less the inset, scaled).
  virtual void layoutChildren(const QRect& area);
  virtual void itemAdded(Control* control, int index);
  virtual void itemRemoved(Control* control, int index);
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  QList<Control*> visibleItems() const;
  // Places one child inside `cell` using its padding, fixed size and limits.
  void placeInCell(Control* child, const QRect& cell);

  QList<Control*> items_;

 private:
  friend class Control;
  void itemDestroyed(Control* control);

  QMargins inset_;
  int childPadding_ = 0;
  Qt::Alignment childAlign_ = Qt::AlignLeft | Qt::AlignTop;
  QSize laidOutSize_{-1, -1};
  bool dirty_ = true;
  bool layoutPosted_ = false;
};

class VerticalLayout : public Container {
  Q_OBJECT
 public:
  explicit VerticalLayout(QWidget* parent = nullptr);

 protected:
  void layoutChildren(const QRect& area) override;
};

class HorizontalLayout : public Container {
  Q_OBJECT
 public:
  explicit HorizontalLayout(QWidget* parent = nullptr);

 protected:
  void layoutChildren(const QRect& area) override;
};

class TabLayout : public Container {
  Q_OBJECT
 public:
  explicit TabLayout(QWidget* parent = nullptr);

  // Shows page `index` and hides the others; false (nothing changes) when out of range.
  bool selectItem(int index);
  bool selectItem(Control* page) { return selectItem(indexOf(page)); }
  int currentIndex() const { return current_; }
  Control* currentItem() const { return itemAt(current_); }

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void itemAdded(Control* control, int index) override;
  void itemRemoved(Control* control, int index) override;
  void layoutChildren(const QRect& area) override;

 private:
  int current_ = -1;
  int wanted_ = 0;  // selectedid given before the pages were added
};

}  // namespace zarvix::ui
