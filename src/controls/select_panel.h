#pragma once

// The device picture (skin tag "SelectPanel"): a vertical layout whose key buttons the
// user marks by dragging a rectangle with the left button.
//
// Every key button below the panel whose rectangle shares at least one pixel with the
// dragged rectangle becomes selected, every other one unselected, and then the panel
// sends "click_select_end". A press and release without movement changes nothing.
//
// Key buttons with a pos attribute sit at that point of the panel, over everything
// else in it; the other items (the device's picture, say) are stacked as in a vertical
// layout.
//
// A press on a key (or any other control inside the panel) starts a drag as well: the
// panel watches the events of everything below it. Such a press becomes a drag only
// after the pointer has moved by the platform's drag distance, so a slightly shaky
// click on a key stays a click on that key; once it is a drag, the key is not clicked.

#include "ui/container.h"

#include <QEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>

namespace zarvix::controls {

class CDeviceKeyButtonUI;

class CSelectPanelUI : public ui::VerticalLayout {
  Q_OBJECT
 public:
  static constexpr char kClassName[] = "SelectPanel";
  static constexpr char kSelectEndNotify[] = "click_select_end";
  // The rubber band: accent border of 1 px, the same colour at 20 % inside.
  static constexpr QRgb kBandColour = 0xFF00C2FF;

  explicit CSelectPanelUI(QWidget* parent = nullptr);

  // The key buttons anywhere below the panel, in tree order.
  QList<CDeviceKeyButtonUI*> keyButtons() const;

  bool isDragging() const { return dragging_; }
  // The rectangle spanned by the drag in panel coordinates, both corner pixels
  // included; empty when no drag has been made.
  QRect selectionRect() const { return selection_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void layoutChildren(const QRect& area) override;

 private:
  void watch(QObject* object);
  // `grabber` is the control inside the panel that holds the mouse, or null for the panel.
  bool handleMouse(QMouseEvent* event, QWidget* grabber);
  void press(const QPoint& point, bool onChild);
  bool move(const QPoint& point, QWidget* grabber);
  void release(const QPoint& point, QWidget* grabber);
  void cancelDrag();
  // Lets the control that got the press forget it without acting on it.
  void releaseOutside(QWidget* grabber, QEvent::Type type);
  void showBand();

  bool armed_ = false;
  bool dragging_ = false;
  bool pressOnChild_ = false;
  bool forwarding_ = false;
  QPoint start_;
  QPoint current_;
  QRect selection_;
  QPointer<QWidget> band_;
};

}  // namespace zarvix::controls
