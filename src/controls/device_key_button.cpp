/*
 * Implements the device key button: it holds a light colour in the preview packing with a separate
 * alpha and lit flag, a selected state, light-mask and overlay images, and an optional place
 * inside its panel. The light, selection, overlay-visibility and position setters do nothing when
 * the value is unchanged; the others repaint, and the position setter asks the parent to lay out
 * again instead. Painting reuses the base Button, adding the tinted light mask and the overlay
 * over the state image, and an accent frame over the border when the button is selected and the
 * skin gives no selected image. The tint is rebuilt only when the mask's cache key or the colour
 * changes.
 */
#include "controls/device_key_button.h"

#include "controls/colour_packing.h"
#include "controls/light_tint.h"
#include "ui/attributes.h"
#include "ui/image_cache.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace zarvix::controls {

namespace {
// The selection mark when the skin gives no selected image: the program's accent.
const QColor kSelectionMark(0x00, 0xC2, 0xFF);
}  // namespace

CDeviceKeyButtonUI::CDeviceKeyButtonUI(QWidget* parent) : ui::Button(parent) {
  setClassName(QString::fromLatin1(kClassName));
}

void CDeviceKeyButtonUI::setLight(std::uint32_t previewColour, int alpha, bool lit) {
  // Only the low 24 bits are kept, so colours that differ only in the top byte count as equal and
  // cause no repaint.
  previewColour &= 0xFFFFFFu;  // the packing has no alpha byte
  alpha = std::clamp(alpha, 0, 255);
  if (previewColour == lightColour_ && alpha == lightAlpha_ && lit == lit_) return;
  lightColour_ = previewColour;
  lightAlpha_ = alpha;
  lit_ = lit;
  update();
}

void CDeviceKeyButtonUI::setLightColor(const QColor& color, bool lit) {
  // An invalid colour is ignored and the light stays as it was.
  if (!color.isValid()) return;
  // Converts to the preview packing: opaque green 0xFF00FF00 becomes 0xFF0000, with green in the
  // top colour byte.
  setLight(qrgbToPreview(color.rgba()), color.alpha(), lit);
}

void CDeviceKeyButtonUI::setLightProgramColour(std::uint32_t programColour, bool lit) {
  // The alpha is the program packing's top byte.
  setLight(programToPreview(programColour), unpackProgramColour(programColour).a, lit);
}

QColor CDeviceKeyButtonUI::lightColor() const {
  // previewToQRgb gives an opaque colour, so the stored alpha is set afterwards.
  QColor c = QColor::fromRgba(previewToQRgb(lightColour_));
  c.setAlpha(lightAlpha_);
  return c;
}

void CDeviceKeyButtonUI::setOverlayHidden(bool hidden) {
  if (hidden == overlayHidden_) return;
  overlayHidden_ = hidden;
  update();
}

void CDeviceKeyButtonUI::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void CDeviceKeyButtonUI::setLightImage(const QString& skinPath) {
  lightImage_ = resolveImage(skinPath);
  // A new mask drops the old tint at once.
  tinted_ = {};
  tintedMask_ = 0;
  update();
}

void CDeviceKeyButtonUI::setOverlayImage(const QString& skinPath) {
  overlayImage_ = resolveImage(skinPath);
  update();
}

void CDeviceKeyButtonUI::setPanelPos(std::optional<QPoint> pos) {
  if (pos == panelPos_) return;
  panelPos_ = pos;
  // The position only moves the key inside its panel, so the parent lays out again instead of the
  // button repainting.
  invalidateParentLayout();
}

bool CDeviceKeyButtonUI::setAttribute(const QString& name, const QString& value) {
  if (name == u"lightimage") return setLightImage(value), true;
  if (name == u"keysetimage") return setOverlayImage(value), true;
  if (name == u"gmnametextcolor") {
    // Older skins carry it; the value is checked so a typo still shows in the log.
    QStringView hex = QStringView(value).trimmed();
    // Accepts an optional leading '#' and surrounding spaces; the number is parsed only for the
    // check.
    if (hex.startsWith(u'#')) hex = hex.mid(1);
    bool ok = false;
    const uint colour = hex.toUInt(&ok, 16);
    Q_UNUSED(colour);
    if (!ok) badValue(name, value);
    return true;
  }
  if (name == u"pos") {
    // Four numbers give position and size; otherwise two numbers give the position alone.
    if (auto m = ui::attr::parseMargins(value)) {
      setPanelPos(QPoint(m->left(), m->top()));
      setSkinWidth(m->right());
      setSkinHeight(m->bottom());
    } else if (auto p = ui::attr::parseSize(value)) {
      setPanelPos(QPoint(p->width(), p->height()));
    } else {
      badValue(name, value);
    }
    return true;
  }
  return ui::Button::setAttribute(name, value);
}

void CDeviceKeyButtonUI::mouseDoubleClickEvent(QMouseEvent* event) {
  // Ignored events pass on to the parent.
  if (event->button() != Qt::LeftButton || !isEnabled() || !rect().contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  // The second press of a double click arrives as this event alone: taken as a press,
  // the button stays pushed and keeps the mouse until it goes up, and clicks then.
  ui::Button::mousePressEvent(event);
  sendNotify(QString::fromLatin1(kDoubleClickNotify));
}

QString CDeviceKeyButtonUI::statusImage() const {
  if (selected_ && isEnabled()) {
    if (isHot() && !selectedHotImage_.isEmpty()) return selectedHotImage_;
    if (!selectedImage_.isEmpty()) return selectedImage_;
  }
  return ui::Button::statusImage();
}

QColor CDeviceKeyButtonUI::currentTextColor() const {
  if (selected_ && isEnabled() && selectedTextColor_.isValid()) return selectedTextColor_;
  return ui::Button::currentTextColor();
}

QColor CDeviceKeyButtonUI::currentBkColor() const {
  // Unlike the text colour, the selected background also applies while the button is disabled.
  if (selected_ && selectedBkColor_.isValid()) return selectedBkColor_;
  return ui::Button::currentBkColor();
}

const QImage& CDeviceKeyButtonUI::tintedLight(const QSize& logicalSize, qreal dpr) {
  const QPixmap mask = ui::ImageCache::instance().pixmap(lightImage_, logicalSize, dpr);
  // Without a mask there is nothing to tint, so the cache is cleared.
  if (mask.isNull()) {
    tinted_ = {};
    tintedMask_ = 0;
    return tinted_;
  }
  const QColor colour = lightColor();
  // Each key has its own mask, and an animation seldom repeats a key's colour soon:
  // only the last tint is kept, and made again in place when the colour moves on.
  if (mask.cacheKey() != tintedMask_ || colour.rgba() != tintedColour_) {
    tintLightMask(mask.toImage(), colour, tinted_);
    tintedMask_ = mask.cacheKey();
    tintedColour_ = colour.rgba();
  }
  return tinted_;
}

void CDeviceKeyButtonUI::paintStatusImage(QPainter& painter) {
  ui::Button::paintStatusImage(painter);
  if (lit_ && lightAlpha_ > 0 && !lightImage_.isEmpty() && !rect().isEmpty()) {
    // A painter without a device draws at ratio 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& light = tintedLight(rect().size(), dpr);
    if (!light.isNull()) painter.drawImage(rect(), light);
  }
  // The overlay is drawn after the light, so it sits on top.
  if (!overlayHidden_) drawImage(painter, overlayImage_, rect());
}

void CDeviceKeyButtonUI::paintBorder(QPainter& painter) {
  ui::Button::paintBorder(painter);
  if (!selected_ || !selectedImage_.isEmpty()) return;
  const int width = std::max(1, scale(2));
  painter.save();
  painter.setPen(QPen(kSelectionMark, width));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the pen width so the stroke stays inside the button: a width of 2 moves each
  // edge in by 1.
  painter.drawRect(QRectF(rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
  painter.restore();
}

}  // namespace zarvix::controls
