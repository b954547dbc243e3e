#pragma once

// One-line text edit. Raises "textchanged" on user edits, "return" on Enter,
// "setfocus"/"killfocus". A number edit (numberonly) takes digits only and brings a
// value outside min..max back into the range when the user finishes (Enter or leaving
// the field); an empty or unreadable number returns to the last accepted text.

#include "ui/control.h"

#include <limits>

class QLineEdit;

namespace zarvix::ui {

class Edit : public Control {
  Q_OBJECT
 public:
  explicit Edit(QWidget* parent = nullptr);

  QString text() const override;
  QLineEdit* lineEdit() const { return edit_; }

  bool isNumberOnly() const { return numberOnly_; }
  void setNumberOnly(bool on);
  int minNumber() const { return min_; }
  int maxNumber() const { return max_; }
  void setNumberRange(int min, int max);
  int maxChar() const;
  void setMaxChar(int count);
  bool isReadOnly() const;
  void setReadOnly(bool on);

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;
  // Its name, never its value: the given name or the tool tip.
  QString accessibleText() const override;
  void refreshStyle() override;

 protected:
  // The Qt widget inside takes the focus, so it carries the name too.
  void accessibleTextChanged() override;
  void textUpdated() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintStatusImage(QPainter& painter) override;

 private:
  void updateValidator();
  // Brings a number into range; false when a handler destroyed the edit.
  bool commit();

  QLineEdit* edit_;
  bool numberOnly_ = false;
  int min_ = 0;
  int max_ = std::numeric_limits<int>::max();
  QString committed_;
  QString normalImage_, hotImage_, focusedImage_, disabledImage_;
};

}  // namespace zarvix::ui
