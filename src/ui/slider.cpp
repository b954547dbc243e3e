/*
 * Progress draws a bar whose filled width follows an integer value within min..max, and Slider
 * adds a focusable, draggable thumb on the same value. Values set by the program are clamped (and,
 * for Slider, snapped to the step) and only repaint, without any notification. User moves go
 * through userMove, which snaps, stores and notifies: "movevaluechanged" while the mouse drags,
 * "valuechanged" for keys. Releasing the mouse sends "valuechanged" once if the value differs from
 * the one at the press. Slider's fillEnd makes the bar's fill end at the thumb's center.
 */
#include "ui/slider.h"

#include "ui/attributes.h"
#include "ui/notify.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace zarvix::ui {

Progress::Progress(QWidget* parent) : Label(parent) {
  setClassName(QStringLiteral("Progress"));
  setAttribute(QStringLiteral("align"), QStringLiteral("center"));
}

int Progress::clamp(int value) const { return std::clamp(value, min_, max_); }

void Progress::setRange(int min, int max) {
  // Reversed bounds are swapped, and the current value is clamped into the new range; value 80
  // with range 0..50 becomes 50.
  if (min > max) std::swap(min, max);
  min_ = min;
  max_ = max;
  value_ = clamp(value_);
  update();
}

void Progress::setValue(int value) {
  value = clamp(value);
  // An unchanged value skips the repaint.
  if (value == value_) return;
  value_ = value;
  update();
}

bool Progress::setAttribute(const QString& name, const QString& value) {
  if (name == u"min" || name == u"max" || name == u"value") {
    auto v = attr::parseInt(value);
    // An unparsable number is reported and still counts as handled, so Label never sees it.
    if (!v) return badValue(name, value), true;
    // Moving one bound past the other drags it along: min="150" on 0..100 gives 150..150 and value
    // 150.
    if (name == u"min") setRange(*v, std::max(*v, max_));
    else if (name == u"max") setRange(std::min(*v, min_), *v);
    else setValue(*v);
    return true;
  }
  if (name == u"foreimage") {
    foreImage_ = resolveImage(value);
    update();
    return true;
  }
  if (name == u"forecolor") {
    // A bad color is reported and the previous color stays.
    if (auto c = attr::parseColor(value)) foreColor_ = *c;
    else badValue(name, value);
    update();
    return true;
  }
  return Label::setAttribute(name, value);
}

int Progress::fillEnd() const {
  // An empty range draws no fill.
  if (max_ <= min_) return 0;
  // Filled pixels in proportion to the value: 25 in 0..100 on a 200 px bar gives 50.
  return int(std::lround(double(value_ - min_) * width() / (max_ - min_)));
}

void Progress::paintStatusImage(QPainter& painter) {
  const int end = fillEnd();
  if (end <= 0) return;
  const QRect filled(0, 0, end, height());
  if (foreColor_.isValid()) painter.fillRect(filled, foreColor_);
  if (!foreImage_.isEmpty()) {
    // The image spans the whole bar; only the filled part of it shows.
    painter.save();
    painter.setClipRect(filled);
    drawImage(painter, foreImage_, rect());
    painter.restore();
  }
}

// --- Slider --------------------------------------------------------------------------

Slider::Slider(QWidget* parent) : Progress(parent) {
  setClassName(QStringLiteral("Slider"));
  setFocusPolicy(Qt::StrongFocus);
}

void Slider::setStep(int step) {
  // Steps below 1 become 1; the current value is snapped again, without a notification.
  step_ = std::max(1, step);
  Progress::setValue(snap(value()));
}

void Slider::setValue(int value) { Progress::setValue(snap(value)); }

int Slider::snap(int value) const {
  // Rounds to the nearest min + k*step, then clamps again because that step may pass max: with min
  // 0 and step 5, 12 gives 10 and 13 gives 15, but 13 with max 13 stays 13.
  value = clamp(value);
  if (step_ <= 1) return value;
  const int steps = int(std::lround(double(value - minimum()) / step_));
  return clamp(minimum() + steps * step_);
}

QSize Slider::thumbSize() const {
  // A skin size is scaled; otherwise the thumb is a square as tall as the control.
  if (skinThumbSize_.isValid() && !skinThumbSize_.isEmpty()) return scale(skinThumbSize_);
  return {height(), height()};
}

QRect Slider::thumbRect() const {
  const QSize t = thumbSize();
  // travel is the span the thumb's left edge can cover; width 200, thumb 20 and value 50 of 0..100
  // put it at x 90.
  const int travel = std::max(0, width() - t.width());
  const int range = maximum() - minimum();
  const int x = range > 0 ? int(std::lround(double(value() - minimum()) * travel / range)) : 0;
  return {x, (height() - t.height()) / 2, t.width(), t.height()};
}

// Makes the Progress fill end under the middle of the thumb.
int Slider::fillEnd() const { return thumbRect().center().x(); }

int Slider::valueAt(int thumbCenterX) const {
  const QSize t = thumbSize();
  const int travel = width() - t.width();
  // A control no wider than its thumb can only report the minimum.
  if (travel <= 0) return minimum();
  // The inverse of thumbRect: center 100 with thumb 20 on width 200 gives (100-10)/180 = 0.5, so
  // value 50; positions beyond either end clamp to min or max.
  const double ratio = std::clamp(double(thumbCenterX - t.width() / 2) / travel, 0.0, 1.0);
  return snap(minimum() + int(std::lround(ratio * (maximum() - minimum()))));
}

bool Slider::userMove(int value, const char* type) {
  value = snap(value);
  // Already at the snapped value: no notification, and true is returned.
  if (value == this->value()) return true;
  Progress::setValue(value);
  // Returns what the control's sendNotify returns.
  return sendNotify(QString::fromLatin1(type));
}

bool Slider::setAttribute(const QString& name, const QString& value) {
  if (name == u"step") {
    auto v = attr::parseInt(value);
    // Zero, negative and unparsable steps are reported and leave the step as it was.
    if (v && *v > 0) setStep(*v);
    else badValue(name, value);
    return true;
  }
  if (name == u"thumbsize") {
    if (auto s = attr::parseLengths(value, attr::kMaxSkinGlyphSize)) skinThumbSize_ = *s;
    else badValue(name, value);
    update();
    return true;
  }
  if (name == u"thumbimage") return thumbImage_ = resolveImage(value), update(), true;
  if (name == u"thumbhotimage") return thumbHotImage_ = resolveImage(value), update(), true;
  if (name == u"thumbpushedimage") return thumbPushedImage_ = resolveImage(value), update(), true;
  return Progress::setAttribute(name, value);
}

void Slider::paintStatusImage(QPainter& painter) {
  Progress::paintStatusImage(painter);
  const QRect thumb = thumbRect();
  QString image = thumbImage_;
  // The pushed image while dragging, the hot image under the mouse, else the normal one; an empty
  // variant falls back to the next.
  if (dragging_ && !thumbPushedImage_.isEmpty()) image = thumbPushedImage_;
  else if (isHot() && !thumbHotImage_.isEmpty()) image = thumbHotImage_;
  if (!image.isEmpty()) {
    drawImage(painter, image, thumb);
    return;
  }
  // Without any thumb image, draws a filled circle in the fore color, or in the palette highlight
  // when none is set.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(foreColor_.isValid() ? foreColor_ : palette().color(QPalette::Highlight));
  painter.drawEllipse(thumb);
  painter.restore();
}

void Slider::mousePressEvent(QMouseEvent* event) {
  // Ignored events go on to the parent widget.
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    event->ignore();
    return;
  }
  const int x = event->position().toPoint().x();
  const QRect thumb = thumbRect();
  dragging_ = true;
  // Remembered so the release can tell whether the whole drag changed the value.
  pressValue_ = value();
  update();
  if (thumb.contains(event->position().toPoint())) {
    // Keeps the grab point: pressing 4 px right of the center keeps the center 4 px left of the
    // cursor while dragging.
    dragOffset_ = x - thumb.center().x();
  } else {
    // A click beside the thumb jumps there; the drag goes on from the new place.
    dragOffset_ = 0;
    userMove(valueAt(x), notify_type::kMoveValueChanged);
  }
}

void Slider::mouseMoveEvent(QMouseEvent* event) {
  // Ignored unless a drag started on a left press.
  if (!dragging_) return;
  userMove(valueAt(event->position().toPoint().x() - dragOffset_), notify_type::kMoveValueChanged);
}

void Slider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) {
    event->ignore();
    return;
  }
  dragging_ = false;
  update();
  // Sent only if the drag ended on another value, so a drag back to its start sends only
  // movevaluechanged notices.
  if (value() != pressValue_) sendNotify(QString::fromLatin1(notify_type::kValueChanged));
}

void Slider::keyPressEvent(QKeyEvent* event) {
  // A page is a tenth of the range but at least one step: 0..100 with step 1 moves by 10.
  const int page = std::max(step_, (maximum() - minimum()) / 10);
  int target = value();
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: target -= step_; break;
    case Qt::Key_Right:
    case Qt::Key_Up: target += step_; break;
    case Qt::Key_PageDown: target -= page; break;
    case Qt::Key_PageUp: target += page; break;
    case Qt::Key_Home: target = minimum(); break;
    case Qt::Key_End: target = maximum(); break;
    // Other keys go to the base class.
    default: Progress::keyPressEvent(event); return;
  }
  // Navigation keys during a drag or while disabled are swallowed without moving.
  if (dragging_ || !isEnabled()) return;
  // userMove snaps and clamps, so Up at max sends nothing.
  userMove(target, notify_type::kValueChanged);
}

}  // namespace zarvix::ui
