/*
 * Lets the user drag a rubber band over a panel of key buttons to select the keys it touches, and
 * places keys that have a panel position at that position. Mouse events reach handleMouse both
 * from the panel itself and through an event filter put on every widget inside it, including
 * widgets added later. A press arms the drag but still reaches the control under it. Once the
 * pointer moves far enough the band is shown, and the control that took the press gets a synthetic
 * move and release outside itself. On release the band's area replaces every key's selected state
 * and a select-end notification is sent.
 */
#include "controls/select_panel.h"

#include "controls/device_key_button.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>

namespace zarvix::controls {

namespace {

// Drawn over the keys, so it is a widget of its own: the panel paints below its children.
class SelectionBand : public QWidget {
 public:
  SelectionBand() {
    // The band lets the mouse through, so presses land on the keys and the panel beneath it; it
    // stays hidden until a drag starts.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor fill = QColor::fromRgba(CSelectPanelUI::kBandColour);
    fill.setAlphaF(0.2f);
    p.fillRect(rect(), fill);
    p.setPen(QPen(QColor::fromRgba(CSelectPanelUI::kBandColour), 0));
    p.setBrush(Qt::NoBrush);
    // The outline is shrunk by one pixel so its right and bottom edges fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// Normalises two corners: (10,5) and (3,8) give the rect from (3,5) to (10,8).
QRect spanned(const QPoint& a, const QPoint& b) {
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
               QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

}  // namespace

CSelectPanelUI::CSelectPanelUI(QWidget* parent) : ui::VerticalLayout(parent) {
  setClassName(QString::fromLatin1(kClassName));
  auto* band = new SelectionBand();
  band_ = band;  // before it gets its parent: childEvent must know it
  band->setParent(this);
}

QList<CDeviceKeyButtonUI*> CSelectPanelUI::keyButtons() const { return findChildren<CDeviceKeyButtonUI*>(); }

void CSelectPanelUI::watch(QObject* object) {
  // Only widgets are watched, and never the band, so the band's own events are not taken for
  // drags.
  if (!object || !object->isWidgetType() || object == band_.data()) return;
  object->installEventFilter(this);
  for (QObject* child : object->children()) watch(child);
}

void CSelectPanelUI::childEvent(QChildEvent* event) {
  ui::VerticalLayout::childEvent(event);
  if (event->added()) watch(event->child());
}

bool CSelectPanelUI::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      auto* widget = qobject_cast<QWidget*>(watched);
      // Grandchildren added later arrive here, as ChildAdded on an already watched widget inside
      // the panel.
      if (widget && isAncestorOf(widget)) watch(static_cast<QChildEvent*>(event)->child());
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      // Synthetic events sent by releaseOutside go to the control untouched.
      if (forwarding_) break;
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget || !isAncestorOf(widget)) {
        watched->removeEventFilter(this);  // it left the panel
        break;
      }
      // A true result swallows the event, keeping it from the control.
      return handleMouse(static_cast<QMouseEvent*>(event), widget);
    }
    default:
      break;
  }
  return ui::VerticalLayout::eventFilter(watched, event);
}

void CSelectPanelUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  handleMouse(event, nullptr);
  // Accepted, so the panel gets the move and release of its own press; other buttons are ignored
  // and pass on to the parent.
  event->accept();
}

void CSelectPanelUI::mouseMoveEvent(QMouseEvent* event) { handleMouse(event, nullptr); }

void CSelectPanelUI::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  handleMouse(event, nullptr);
}

bool CSelectPanelUI::handleMouse(QMouseEvent* event, QWidget* grabber) {
  // The global position is mapped to the panel, so events from the panel and from any child share
  // one coordinate space.
  const QPoint point = mapFromGlobal(event->globalPosition()).toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (event->button() == Qt::LeftButton) press(point, grabber != nullptr);
      return false;  // a control inside still gets its press
    case QEvent::MouseMove:
      if (!(event->buttons() & Qt::LeftButton)) return false;
      return move(point, grabber);  // a drag keeps its moves from the control
    case QEvent::MouseButtonRelease:
      if (event->button() != Qt::LeftButton) return false;
      // A click without a drag only disarms, and the control keeps its release.
      if (!dragging_) {
        armed_ = false;
        return false;
      }
      release(point, grabber);
      return grabber != nullptr;  // that control already forgot its press
    default:
      return false;
  }
}

void CSelectPanelUI::press(const QPoint& point, bool onChild) {
  if (!isEnabled()) return;
  armed_ = true;
  dragging_ = false;
  pressOnChild_ = onChild;
  start_ = current_ = point;
  selection_ = {};
  if (band_) band_->hide();
}

bool CSelectPanelUI::move(const QPoint& point, QWidget* grabber) {
  if (!armed_) return false;
  if (!dragging_) {
    // On a child a press needs the platform's drag distance, at least 1, before it becomes a drag,
    // so a click with a small jitter stays a click; on the bare panel a move of 1 pixel is enough.
    const int distance = pressOnChild_ ? std::max(1, QApplication::startDragDistance()) : 1;
    if ((point - start_).manhattanLength() < distance) return false;
    dragging_ = true;
    if (grabber) releaseOutside(grabber, QEvent::MouseMove);  // it shows pushed no longer
  }
  current_ = point;
  selection_ = spanned(start_, current_);
  showBand();
  return true;
}

void CSelectPanelUI::release(const QPoint& point, QWidget* grabber) {
  armed_ = false;
  dragging_ = false;
  if (grabber) releaseOutside(grabber, QEvent::MouseButtonRelease);
  current_ = point;
  selection_ = spanned(start_, current_);
  start_ = current_;
  if (band_) band_->hide();
  // Every drag replaces the selection: the keys outside are unselected.
  for (CDeviceKeyButtonUI* key : keyButtons()) {
    const QRect area(key->mapTo(this, QPoint(0, 0)), key->size());
    // Hidden keys are never selected; a visible key counts when any part of its rect, in panel
    // coordinates, meets the band.
    key->setSelected(key->isVisibleTo(this) && selection_.intersects(area));
  }
  update();
  sendNotify(QString::fromLatin1(kSelectEndNotify));
}

void CSelectPanelUI::releaseOutside(QWidget* grabber, QEvent::Type type) {
  const QPointF outside(-1, -1);
  const bool isMove = type == QEvent::MouseMove;
  // (-1,-1) lies outside the control; the move reports the left button as held, and the release
  // reports it as the button that went up.
  QMouseEvent event(type, outside, grabber->mapToGlobal(outside), isMove ? Qt::NoButton : Qt::LeftButton,
                    isMove ? Qt::LeftButton : Qt::NoButton, QApplication::keyboardModifiers());
  // Restored when the function returns, so the panel filters events again afterwards.
  QScopedValueRollback guard(forwarding_, true);
  QCoreApplication::sendEvent(grabber, &event);
}

void CSelectPanelUI::showBand() {
  if (!band_) return;
  band_->setGeometry(selection_);
  band_->raise();
  band_->show();
  band_->update();
}

void CSelectPanelUI::cancelDrag() {
  armed_ = false;
  dragging_ = false;
  if (band_) band_->hide();
}

// A drag cut off by hiding leaves no armed state and no band; the selection is not changed.
void CSelectPanelUI::hideEvent(QHideEvent* event) {
  cancelDrag();
  ui::VerticalLayout::hideEvent(event);
}

void CSelectPanelUI::layoutChildren(const QRect& area) {
  QList<QPointer<ui::Control>> all;
  QList<ui::Control*> stacked;
  for (ui::Control* item : std::as_const(items_)) {
    all.push_back(item);
    auto* key = qobject_cast<CDeviceKeyButtonUI*>(item);
    if (!key || !key->panelPos()) {
      stacked.push_back(item);
      continue;
    }
    // A key hidden in the layout is neither placed nor stacked; the others get scaled positions
    // and sizes.
    if (!key->isShownInLayout()) continue;
    const QPoint at = area.topLeft() + QPoint(scale(key->panelPos()->x()), scale(key->panelPos()->y()));
    const QSize min = scale(key->skinMinSize());
    const QSize max = scale(key->skinMaxSize());
    // A non-positive upper bound means no upper bound, and the lower bound wins over the upper:
    // width 120 with bounds 40..100 gives 100, and with 40..0 gives 120.
    auto bounded = [](int v, int lo, int hi) { return std::max(hi > 0 ? std::min(v, hi) : v, lo); };
    key->setGeometry(at.x(), at.y(), bounded(scale(key->skinWidth()), min.width(), max.width()),
                     bounded(scale(key->skinHeight()), min.height(), max.height()));
    key->raise();  // over the picture, wherever the skin lists it
  }
  // Raised after the keys so a band shown mid-drag stays on top of them.
  if (band_ && band_->isVisible()) band_->raise();
  // The stacking of the base class sees only the items without a position.
  items_ = stacked;
  ui::VerticalLayout::layoutChildren(area);
  items_.clear();
  // items_ is rebuilt in its old order, dropping any item destroyed during layout.
  for (const QPointer<ui::Control>& item : std::as_const(all))
    if (item) items_.push_back(item);
}

}  // namespace zarvix::controls
