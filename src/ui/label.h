#pragma once

#include "ui/control.h"

namespace zarvix::ui {

// One line of text (wraps with multiline="true").
class Label : public Control {
  Q_OBJECT
 public:
  explicit Label(QWidget* parent = nullptr);

  bool multiline() const { return multiline_; }
  void setMultiline(bool on);

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void paintText(QPainter& painter) override;

 private:
  bool multiline_ = false;
};

// Text that wraps by default.
class Text : public Label {
  Q_OBJECT
 public:
  explicit Text(QWidget* parent = nullptr);
};

}  // namespace zarvix::ui
