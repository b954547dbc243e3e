#pragma once

// Drop-down list. Items are ListLabelElement controls (skin children or addItem).
// A pick by the user raises "itemselect" (wParam = new index, lParam = old index);
// selectItem from the program raises it only when asked to.

#include "ui/control.h"

#include <QList>

class QComboBox;

namespace zarvix::ui {

class ListLabelElement;

class Combo : public Control {
  Q_OBJECT
 public:
  explicit Combo(QWidget* parent = nullptr);
  ~Combo() override;

  // Returns the new item's index. The text may be "%[key]".
  int addItem(const QString& textOrKey, const QString& userData = QString());
  bool addElement(ListLabelElement* element);
  bool removeAt(int index);
  void removeAll();
  int count() const { return int(elements_.size()); }
  ListLabelElement* itemAt(int index) const;
  int indexOf(const ListLabelElement* element) const;

  bool selectItem(int index, bool notify = false);
  int currentIndex() const { return current_; }
  QString text() const override;  // the current item's text

  QComboBox* comboBox() const { return combo_; }

  bool addChildControl(Control* child) override;
  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;
  // Its name, never its value: the given name or the tool tip.
  QString accessibleText() const override;
  void refreshStyle() override;

 protected:
  // The Qt widget inside takes the focus, so it carries the name too.
  void accessibleTextChanged() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintStatusImage(QPainter& painter) override;

 private:
  friend class ListLabelElement;
  void elementTextChanged(ListLabelElement* element);
  void elementDestroyed(QObject* element);
  void userPicked(int index);

  QComboBox* combo_;
  QString styleSheet_;
  QList<ListLabelElement*> elements_;
  int current_ = -1;
  QString normalImage_, hotImage_, pushedImage_, disabledImage_;
  QColor itemBkColor_, itemTextColor_, itemHotBkColor_, itemHotTextColor_;
};

}  // namespace zarvix::ui
