#pragma once

// Progress bar and horizontal slider.

#include "ui/label.h"

namespace zarvix::ui {

class Progress : public Label {
  Q_OBJECT
 public:
  explicit Progress(QWidget* parent = nullptr);

  int minimum() const { return min_; }
  int maximum() const { return max_; }
  // A reversed range is swapped; the value is kept inside the range.
  void setRange(int min, int max);
  int value() const { return value_; }
  // From the program: never raises a notification.
  virtual void setValue(int value);

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void paintStatusImage(QPainter& painter) override;
  // Where the filled part ends, in pixels from the left.
  virtual int fillEnd() const;
  int clamp(int value) const;

  QString foreImage_;
  QColor foreColor_;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
};

// Raises "movevaluechanged" while the user drags the thumb and "valuechanged" when the
// user lets go, clicks beside the thumb or steps with the keyboard.
class Slider : public Progress {
  Q_OBJECT
 public:
  explicit Slider(QWidget* parent = nullptr);

  int step() const { return step_; }
  void setStep(int step);
  void setValue(int value) override;  // snapped to the step
  bool isDragging() const { return dragging_; }
  // The thumb's rectangle at the current value.
  QRect thumbRect() const;

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void paintStatusImage(QPainter& painter) override;
  int fillEnd() const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QSize thumbSize() const;
  int snap(int value) const;
  int valueAt(int thumbCenterX) const;
  // Sets a value the user chose; false when the slider was destroyed by a handler.
  bool userMove(int value, const char* type);

  int step_ = 1;
  QSize skinThumbSize_;
  QString thumbImage_, thumbHotImage_, thumbPushedImage_;
  bool dragging_ = false;
  int dragOffset_ = 0;
  int pressValue_ = 0;
};

}  // namespace zarvix::ui
