#pragma once

// Push buttons, options (buttons with a selected state, exclusive within a group)
// and check boxes.

#include "ui/label.h"

namespace zarvix::ui {

class Button : public Label {
  Q_OBJECT
 public:
  explicit Button(QWidget* parent = nullptr);

  // The TabLayout page a click selects (bindtablayoutname / bindtabindex).
  void setBindTab(const QString& tabLayoutName, int index);
  QString bindTabLayoutName() const { return bindTabName_; }
  int bindTabIndex() const { return bindTabIndex_; }

  bool isPushed() const { return pushed_; }

  // A button may hold controls (a layout with an icon and a name, say). They cover the
  // button, draw over its images and leave the clicks to it.
  bool addChildControl(Control* child) override;
  void relayoutContent(bool force) override;

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

  // Icon-only buttons are named by their content's text, their tool tip or, for the
  // standard title-bar buttons, the language's word for what they do.
  QString accessibleText() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The user activated the button (mouse or keyboard). False when it was destroyed meanwhile.
  virtual bool activate();
  bool selectBoundTab();

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintStatusImage(QPainter& painter) override;
  QColor currentTextColor() const override;
  QColor currentBkColor() const override;
  // The state image to draw; Option adds its selected images.
  virtual QString statusImage() const;

  QString normalImage_, hotImage_, pushedImage_, disabledImage_, foreImage_;
  QString selectedImage_, selectedHotImage_;
  QColor hotBkColor_, pushedBkColor_, selectedBkColor_;
  bool pushed_ = false;

 private:
  QString bindTabName_;
  int bindTabIndex_ = -1;
  bool pressInside_ = false;
  QList<QPointer<Control>> content_;
};

class Option : public Button {
  Q_OBJECT
 public:
  explicit Option(QWidget* parent = nullptr);

  QString group() const { return group_; }
  void setGroup(const QString& group);
  bool isSelected() const { return selected_; }
  // From the program: raises "selectchanged" only when `notify` is set. Selecting an
  // option of a group unselects the others of its window.
  void setSelected(bool selected, bool notify = false);

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  bool activate() override;
  QString statusImage() const override;
  QColor currentTextColor() const override;
  QColor currentBkColor() const override;

 private:
  void applySelected(bool selected);

  QString group_;
  bool selected_ = false;
};

// An option without group: every click toggles it.
class CheckBox : public Option {
  Q_OBJECT
 public:
  explicit CheckBox(QWidget* parent = nullptr);

  bool isChecked() const { return isSelected(); }
  void setChecked(bool checked, bool notify = false) { setSelected(checked, notify); }

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;
};

}  // namespace zarvix::ui
