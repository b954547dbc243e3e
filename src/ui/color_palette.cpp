/*
 * Edits a colour held as three doubles for hue, saturation and value, plus an exact RGB colour
 * given by the program. The widget's height is split into a field (hue across, saturation falling
 * downwards) and, below a gap, a brightness bar. Painting and picking both take their positions
 * from fieldRect and barRect, so they always agree. A left press picks the part to drag, each move
 * updates that part's coordinate, and the release raises the colour-changed notification only when
 * the colour differs from the one at the press.
 */
#include "ui/color_palette.h"

#include "ui/attributes.h"
#include "ui/notify.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace zarvix::ui {

ColorPalette::ColorPalette(QWidget* parent) : Control(parent) { setClassName(QStringLiteral("ColorPalette")); }

QColor ColorPalette::color() const {
  // The exact colour wins until the user picks. pickAt clears it, so a colour given through
  // setColor comes back unchanged rather than through a lossy HSV round trip.
  if (exact_.isValid()) return exact_;
  return QColor::fromHsvF(float(hue_), float(sat_), float(value_)).toRgb();
}

void ColorPalette::setColor(const QColor& color) {
  if (!color.isValid()) return;
  const QColor hsv = color.toHsv();
  if (hsv.hsvHueF() >= 0) hue_ = hsv.hsvHueF();  // grey has no hue: keep the one shown
  sat_ = hsv.hsvSaturationF();
  value_ = hsv.valueF();
  exact_ = color.toRgb();
  update();
}

QRect ColorPalette::barRect() const {
  // The scaled bar height is capped at the widget's height. For example, a height of 20 with bar
  // 12 and gap 6 leaves a 2-pixel field.
  const int bar = std::min(height(), scale(skinBarHeight_));
  return {0, height() - bar, width(), bar};
}

QRect ColorPalette::fieldRect() const {
  // Clamped at zero, so a short widget gets an empty field, which painting skips and a press can
  // never hit.
  const int h = std::max(0, height() - barRect().height() - scale(skinGap_));
  return {0, 0, width(), h};
}

bool ColorPalette::setAttribute(const QString& name, const QString& value) {
  if (name == u"barheight" || name == u"bargap") {
    auto v = attr::parseLength(value);
    // A negative or unparsable length is reported and still counts as handled, so the base class
    // never sees it.
    if (!v || *v < 0) return badValue(name, value), true;
    (name == u"barheight" ? skinBarHeight_ : skinGap_) = *v;
    update();
    return true;
  }
  if (name == u"thumbimage") return thumbImage_ = resolveImage(value), update(), true;
  if (name == u"color") {
    if (auto c = attr::parseColor(value)) setColor(*c);
    else badValue(name, value);
    return true;
  }
  return Control::setAttribute(name, value);
}

void ColorPalette::paintStatusImage(QPainter& painter) {
  const QRect field = fieldRect();
  const QRect bar = barRect();
  if (!field.isEmpty()) {
    QLinearGradient hues(field.topLeft(), field.topRight());
    // Seven stops at sixths of the width. The last stop uses hue 0 instead of 1, so the gradient
    // ends on the same red it starts with.
    for (int i = 0; i <= 6; ++i) hues.setColorAt(i / 6.0, QColor::fromHsvF(i == 6 ? 0.f : i / 6.f, 1.f, 1.f));
    painter.fillRect(field, hues);
    // The white overlay goes from transparent at the top to opaque at the bottom. This matches
    // pickAt, which reads saturation 1 at the top and 0 at the bottom.
    QLinearGradient fade(field.topLeft(), field.bottomLeft());
    fade.setColorAt(0, QColor(255, 255, 255, 0));
    fade.setColorAt(1, QColor(255, 255, 255, 255));
    painter.fillRect(field, fade);
  }
  if (!bar.isEmpty()) {
    QLinearGradient shade(bar.topLeft(), bar.topRight());
    shade.setColorAt(0, Qt::black);
    // The bar runs from black to the current hue and saturation at full value, so a position along
    // it maps straight onto value_.
    shade.setColorAt(1, QColor::fromHsvF(float(hue_), float(sat_), 1.f));
    painter.fillRect(bar, shade);
  }

  const int r = std::max(3, scale(5));
  // Thumb positions invert pickAt. For example, hue 0.5 in a 201-wide field sits at x = 100, and
  // saturation 0.25 in a 101-high field at y = 75.
  const QPoint fieldThumb(field.left() + int(hue_ * std::max(0, field.width() - 1)),
                          field.top() + int((1 - sat_) * std::max(0, field.height() - 1)));
  const QPoint barThumb(bar.left() + int(value_ * std::max(0, bar.width() - 1)), bar.center().y());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const QPoint& p : {fieldThumb, barThumb}) {
    const QRect thumb(p.x() - r, p.y() - r, 2 * r, 2 * r);
    if (!thumbImage_.isEmpty()) {
      drawImage(painter, thumbImage_, thumb);
      continue;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawEllipse(thumb.adjusted(-1, -1, 1, 1));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(thumb);
  }
  painter.restore();
}

void ColorPalette::pickAt(const QPoint& pos) {
  // Any pick drops the exact colour, so color() rebuilds the result from HSV from here on.
  exact_ = QColor();
  if (drag_ == Drag::Field) {
    const QRect f = fieldRect();
    // Dividing by width - 1 maps the last pixel to 1.0. A part of one pixel or less leaves the
    // value as it is, avoiding a division by zero.
    if (f.width() > 1) hue_ = std::clamp(double(pos.x() - f.left()) / (f.width() - 1), 0.0, 1.0);
    if (f.height() > 1) sat_ = 1 - std::clamp(double(pos.y() - f.top()) / (f.height() - 1), 0.0, 1.0);
  } else if (drag_ == Drag::Bar) {
    const QRect b = barRect();
    if (b.width() > 1) value_ = std::clamp(double(pos.x() - b.left()) / (b.width() - 1), 0.0, 1.0);
  }
  // Hue 1.0 and 0.0 are the same red.
  if (hue_ >= 1.0) hue_ = 0.0;
  update();
}

void ColorPalette::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    event->ignore();
    return;
  }
  if (fieldRect().contains(pos)) drag_ = Drag::Field;
  else if (barRect().contains(pos)) drag_ = Drag::Bar;
  else {
    event->ignore();
    return;
  }
  // Kept so the release can tell whether the drag changed anything.
  pressColor_ = color();
  pickAt(pos);
}

void ColorPalette::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a drag in progress change nothing; this covers hovering and presses outside both
  // parts.
  if (drag_ != Drag::None) pickAt(event->position().toPoint());
}

void ColorPalette::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || drag_ == Drag::None) {
    event->ignore();
    return;
  }
  pickAt(event->position().toPoint());
  drag_ = Drag::None;
  // A drag that ends on its starting colour sends nothing.
  if (color() != pressColor_) sendNotify(QString::fromLatin1(notify_type::kColorChanged));
}

}  // namespace zarvix::ui
