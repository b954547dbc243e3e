#pragma once

// Colour picker: a hue/saturation field above a brightness strip. Raises
// "colorchanged" when the user lets go after picking a different colour.

#include "ui/control.h"

namespace zarvix::ui {

class ColorPalette : public Control {
  Q_OBJECT
 public:
  explicit ColorPalette(QWidget* parent = nullptr);

  QColor color() const;
  // From the program: never raises a notification.
  void setColor(const QColor& color);

  // Where the parts are drawn, for the current size.
  QRect fieldRect() const;
  QRect barRect() const;

  bool setAttribute(const QString& name, const QString& value) override;
  using QWidget::setAttribute;

 protected:
  void paintStatusImage(QPainter& painter) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Drag { None, Field, Bar };
  void pickAt(const QPoint& pos);

  double hue_ = 0;    // 0..1
  double sat_ = 1;    // 0..1
  double value_ = 1;  // 0..1
  int skinBarHeight_ = 12;
  int skinGap_ = 6;
  QString thumbImage_;
  Drag drag_ = Drag::None;
  QColor pressColor_;
  QColor exact_;  // the program's colour as given: HSV round trips lose a little
};

}  // namespace zarvix::ui
