/*
 * Implements the base skin control, in three parts. Text, tool tip and accessible name each take a
 * literal or a "%[key]" whose key is kept so reloadText can look it up again. Geometry setters
 * store unscaled skin values and ask the owning Container (owner_) to lay out again. Paint setters
 * only repaint. setAttribute turns skin strings into these setter calls. paintEvent draws
 * background, status image, text and then border, so the border sits on top of everything a
 * subclass paints. Hover and notifications go through manager_, which also supplies fonts and the
 * DPI scale.
 */
#include "ui/control.h"

#include "ui/accessibility.h"
#include "ui/attributes.h"
#include "ui/container.h"
#include "ui/image_cache.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/ui_log.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zarvix::ui {

Control::Control(QWidget* parent) : QWidget(parent) { installAccessibility(); }

// Timers registered with the manager and the owning container's entry for this control are both
// dropped before the widget goes away.
Control::~Control() {
  if (manager_) manager_->killTimers(this);
  if (owner_) owner_->itemDestroyed(this);
}

// A "%[key]" keeps its key so a language switch can refresh the text. A literal clears any old key
// so reloadText cannot overwrite it later. textUpdated runs before update so subclasses that show
// text in a child widget receive it first.
void Control::setText(const QString& textOrKey) {
  if (auto key = attr::textKey(textOrKey)) {
    textKey_ = *key;
    text_ = ResourceManager::instance().text(textKey_);
  } else {
    textKey_.clear();
    text_ = textOrKey;
  }
  textUpdated();
  update();
  accessibleTextChanged();
}

void Control::setToolTipText(const QString& textOrKey) {
  if (auto key = attr::textKey(textOrKey)) {
    toolTipKey_ = *key;
    setToolTip(ResourceManager::instance().text(toolTipKey_));
  } else {
    toolTipKey_.clear();
    setToolTip(textOrKey);
  }
  accessibleTextChanged();
}

// Takes the first non-empty of the explicit name, the shown text and the tool tip.
QString Control::accessibleText() const {
  if (!accessibleName().isEmpty()) return accessibleName();
  if (!text().isEmpty()) return text();
  return toolTip();
}

void Control::setAccessibleText(const QString& textOrKey) {
  if (auto key = attr::textKey(textOrKey)) {
    accessibleKey_ = *key;
    setAccessibleName(ResourceManager::instance().text(accessibleKey_));
  } else {
    accessibleKey_.clear();
    setAccessibleName(textOrKey);
  }
  accessibleTextChanged();
}

void Control::accessibleTextChanged() {
  // Without an active assistive client no event is built at all.
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

// Only texts that came from a key are read again; literal texts stay as they are.
void Control::reloadText() {
  if (!textKey_.isEmpty()) {
    text_ = ResourceManager::instance().text(textKey_);
    textUpdated();
    update();
  }
  if (!toolTipKey_.isEmpty()) setToolTip(ResourceManager::instance().text(toolTipKey_));
  if (!accessibleKey_.isEmpty()) setAccessibleName(ResourceManager::instance().text(accessibleKey_));
  accessibleTextChanged();
}

// Qt also marks never-shown widgets as hidden. Requiring ExplicitShowHide means only an explicit
// hide counts. A control created inside a window that is not yet shown has Hidden set but not
// ExplicitShowHide, so it still gets its space.
bool Control::isShownInLayout() const {
  return !(testAttribute(Qt::WA_WState_Hidden) && testAttribute(Qt::WA_WState_ExplicitShowHide));
}

void Control::setVisible(bool visible) {
  const bool before = isShownInLayout();
  QWidget::setVisible(visible);
  // The container is asked to lay out only when the layout answer flips, so show() on a shown
  // control costs nothing.
  if (before != isShownInLayout()) invalidateParentLayout();
}

void Control::setBkColor(const QColor& color) {
  bkColor_ = color;
  update();
}

void Control::setBkImage(const QString& skinPath) {
  bkImage_ = resolveImage(skinPath);
  update();
}

void Control::setBorderColor(const QColor& color) {
  borderColor_ = color;
  update();
}

void Control::setBorderSize(int size) {
  // Stored unscaled; paintBorder scales it at paint time, so a DPI change never compounds.
  borderSize_ = attr::skinLength(size);
  update();
}

void Control::setBorderRound(const QSize& radii) {
  borderRound_ = attr::skinLengths(radii);
  update();
}

void Control::setSkinWidth(int width) {
  skinSize_.setWidth(attr::skinLength(width));
  // A size change affects the siblings' places, so the container is invalidated rather than just
  // repainting this control.
  invalidateParentLayout();
}

void Control::setSkinHeight(int height) {
  skinSize_.setHeight(attr::skinLength(height));
  invalidateParentLayout();
}

void Control::setSkinMinSize(const QSize& size) {
  skinMin_ = attr::skinLengths(size);
  invalidateParentLayout();
}

void Control::setSkinMaxSize(const QSize& size) {
  skinMax_ = attr::skinLengths(size);
  invalidateParentLayout();
}

void Control::setPadding(const QMargins& padding) {
  padding_ = attr::skinMargins(padding);
  invalidateParentLayout();
}

void Control::setFontId(int id) {
  fontId_ = id;
  refreshStyle();
}

// Fonts come from the manager's table by id; without a manager the widget's own font is used.
QFont Control::textFont() const { return manager_ ? manager_->font(fontId_) : font(); }

void Control::setTextColor(const QColor& color) {
  textColor_ = color;
  update();
}

QString Control::virtualWindow() const {
  // Walks every parent widget, including ones that are not Controls. The nearest non-empty name
  // wins.
  for (const QWidget* w = this; w; w = w->parentWidget()) {
    const auto* c = qobject_cast<const Control*>(w);
    if (c && !c->virtualWnd_.isEmpty()) return c->virtualWnd_;
  }
  return {};
}

void Control::setManager(PaintManager* manager) {
  if (manager_ == manager) return;
  manager_ = manager;
  refreshStyle();
  // findChildren searches the whole subtree. Children already on this manager are skipped, so
  // their refreshStyle does not run twice.
  for (Control* c : findChildren<Control*>()) {
    if (c->manager_ == manager) continue;
    c->manager_ = manager;
    c->refreshStyle();
  }
}

int Control::scale(int value) const {
  if (manager_) return manager_->scale(value);
  // Without a manager the global DPI is used. If allDpi() were 1.5 times kDefaultDpi, 5 would give
  // 7.5, which lround rounds to 8. Clamping to the widget size limit keeps the int conversion in
  // range.
  const double scaled = value * PaintManager::allDpi() / double(PaintManager::kDefaultDpi);
  return int(std::lround(std::clamp(scaled, -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX))));
}

QSize Control::scale(const QSize& size) const { return {scale(size.width()), scale(size.height())}; }

QMargins Control::scale(const QMargins& m) const {
  return {scale(m.left()), scale(m.top()), scale(m.right()), scale(m.bottom())};
}

bool Control::sendNotify(const QString& type, quintptr wParam, qintptr lParam) {
  if (!manager_) return true;
  // The notification handler may delete this control. The QPointer is nulled in that case, and the
  // false result tells the caller to stop.
  QPointer<Control> self(this);
  manager_->sendNotify(this, type, wParam, lParam);
  return !self.isNull();
}

void Control::refreshStyle() { update(); }

bool Control::addChildControl(Control*) { return false; }

QString Control::resolveImage(const QString& skinPath) const {
  return ResourceManager::instance().resolvePath(skinPath);
}

void Control::invalidateParentLayout() {
  if (owner_) owner_->invalidateLayout();
}

void Control::badValue(const QString& name, const QString& value) const {
  uiLog(QStringLiteral("skin: bad value '%1' for %2 of %3 '%4'").arg(value, name, className_, objectName()));
}

namespace {

std::optional<Qt::Alignment> horizontalAlign(const QString& v) {
  if (v == u"left") return Qt::AlignLeft;
  if (v == u"center") return Qt::AlignHCenter;
  if (v == u"right") return Qt::AlignRight;
  return std::nullopt;
}

std::optional<Qt::Alignment> verticalAlign(const QString& v) {
  if (v == u"top") return Qt::AlignTop;
  if (v == u"vcenter" || v == u"center") return Qt::AlignVCenter;
  if (v == u"bottom") return Qt::AlignBottom;
  return std::nullopt;
}

}  // namespace

bool Control::setAttribute(const QString& name, const QString& value) {
  // Colours share one parser; a table keeps the long list readable.
  static const ColorAttribute<Control> kColors[] = {
      {u"bkcolor", &Control::bkColor_},
      {u"bordercolor", &Control::borderColor_},
      {u"textcolor", &Control::textColor_},
      {u"hottextcolor", &Control::hotTextColor_},
      {u"disabledtextcolor", &Control::disabledTextColor_},
      {u"selectedtextcolor", &Control::selectedTextColor_},
      {u"pushedtextcolor", &Control::pushedTextColor_},
  };
  if (setColorAttribute(*this, kColors, name, value)) {
    update();
    return true;
  }

  // Each helper returns true even when the value does not parse, because the name is known. The
  // bad value is logged and the member keeps its old value.
  auto withInt = [&](auto apply) {
    if (auto v = attr::parseInt(value)) apply(*v);
    else badValue(name, value);
    return true;
  };
  auto withBool = [&](auto apply) {
    if (auto v = attr::parseBool(value)) apply(*v);
    else badValue(name, value);
    return true;
  };
  auto withMargins = [&](auto apply) {
    if (auto v = attr::parseMargins(value)) apply(*v);
    else badValue(name, value);
    return true;
  };

  // The comma operator calls the setter and then returns true.
  if (name == u"name") return setName(value), true;
  if (name == u"text") return setText(value), true;
  if (name == u"tooltip") return setToolTipText(value), true;
  if (name == u"accessiblename") return setAccessibleText(value), true;
  if (name == u"userdata") return setUserData(value), true;
  if (name == u"virtualwnd") return setVirtualWindow(value), true;
  if (name == u"width") return withInt([&](int v) { setSkinWidth(v); });
  if (name == u"height") return withInt([&](int v) { setSkinHeight(v); });
  // Min and max limits are set one axis at a time, so the other axis keeps its current value.
  if (name == u"minwidth") return withInt([&](int v) { setSkinMinSize({v, skinMin_.height()}); });
  if (name == u"minheight") return withInt([&](int v) { setSkinMinSize({skinMin_.width(), v}); });
  if (name == u"maxwidth") return withInt([&](int v) { setSkinMaxSize({v, skinMax_.height()}); });
  if (name == u"maxheight") return withInt([&](int v) { setSkinMaxSize({skinMax_.width(), v}); });
  if (name == u"padding") return withMargins([&](const QMargins& m) { setPadding(m); });
  if (name == u"textpadding")
    return withMargins([&](const QMargins& m) { textPadding_ = attr::skinMargins(m); update(); });
  if (name == u"visible") return withBool([&](bool v) { setVisible(v); });
  if (name == u"enabled") return withBool([&](bool v) { setEnabled(v); });
  if (name == u"endellipsis") return withBool([&](bool v) { endEllipsis_ = v; update(); });
  if (name == u"bordersize") return withInt([&](int v) { setBorderSize(v); });
  if (name == u"font") return withInt([&](int v) { setFontId(v); });
  if (name == u"bkimage") return setBkImage(value), true;
  if (name == u"borderround") {
    if (auto s = attr::parseSize(value)) setBorderRound(*s);
    else badValue(name, value);
    return true;
  }
  if (name == u"align") {
    // The mask keeps the other axis. For example, Left|VCenter with "right" becomes Right|VCenter.
    if (auto a = horizontalAlign(value)) align_ = (align_ & Qt::AlignVertical_Mask) | *a;
    else badValue(name, value);
    update();
    return true;
  }
  if (name == u"valign") {
    // Here "center" means vertical centre; in "align" it means horizontal centre.
    if (auto a = verticalAlign(value)) align_ = (align_ & Qt::AlignHorizontal_Mask) | *a;
    else badValue(name, value);
    update();
    return true;
  }
  if (name == u"cursor") {
    if (value == u"hand") setCursor(Qt::PointingHandCursor);
    else if (value == u"arrow") setCursor(Qt::ArrowCursor);
    else badValue(name, value);
    return true;
  }
  // Unknown names return false so the caller can log them.
  return false;
}

void Control::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintBackground(painter);
  paintStatusImage(painter);
  paintText(painter);
  paintBorder(painter);
}

void Control::paintBackground(QPainter& painter) {
  const QColor bk = currentBkColor();
  // A fully transparent colour is skipped. The background image is drawn either way.
  if (bk.isValid() && bk.alpha() > 0) {
    if (!borderRound_.isEmpty()) {
      QPainterPath path;
      const QSize r = scale(borderRound_);
      path.addRoundedRect(QRectF(rect()), r.width(), r.height());
      // save/restore keeps the antialiasing hint from leaking into later painting steps.
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(path, bk);
      painter.restore();
    } else {
      painter.fillRect(rect(), bk);
    }
  }
  drawImage(painter, bkImage_, rect());
}

void Control::paintStatusImage(QPainter&) {}

void Control::paintText(QPainter&) {}

void Control::paintBorder(QPainter& painter) {
  // A border needs both a positive size and a valid colour.
  if (borderSize_ <= 0 || !borderColor_.isValid()) return;
  // At least one pixel, so a thin border never scales away to nothing.
  const int width = std::max(1, scale(borderSize_));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, !borderRound_.isEmpty());
  painter.setPen(QPen(borderColor_, width));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on the path, so the rect is moved in by half the pen width to keep the
  // whole stroke inside the widget. A 2 px pen moves each edge 1 px inward.
  const QRectF r = QRectF(rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0);
  if (!borderRound_.isEmpty()) {
    const QSize radii = scale(borderRound_);
    painter.drawRoundedRect(r, radii.width(), radii.height());
  } else {
    painter.drawRect(r);
  }
  painter.restore();
}

// Precedence is disabled, then hot, then normal colour. When none of these is set, the palette's
// window-text colour is used.
QColor Control::currentTextColor() const {
  if (!isEnabled() && disabledTextColor_.isValid()) return disabledTextColor_;
  if (hot_ && hotTextColor_.isValid()) return hotTextColor_;
  return textColor_.isValid() ? textColor_ : palette().color(QPalette::WindowText);
}

void Control::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // hot_ is set even on a disabled control, but the mouse notification is sent only when it is
  // enabled.
  hot_ = true;
  update();
  if (isEnabled()) sendNotify(QString::fromLatin1(notify_type::kMouseEnter));
}

void Control::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hot_ = false;
  update();
  if (isEnabled()) sendNotify(QString::fromLatin1(notify_type::kMouseLeave));
}

void Control::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    // A control that becomes disabled drops its hover state, so it no longer paints as hot.
    if (!isEnabled()) hot_ = false;
    update();
  }
}

void Control::drawImage(QPainter& painter, const QString& file, const QRect& rect) const {
  drawSkinImage(painter, file, rect);
}

QRect Control::textRect() const { return rect().marginsRemoved(scale(textPadding_)); }

void Control::drawText(QPainter& painter, const QString& text, const QRect& rect, const QColor& color,
                       bool wrap) const {
  if (text.isEmpty() || rect.isEmpty()) return;
  // Skins hide captions with a clear colour (key pictures carry their legends); laying
  // the text out would cost as much as the rest of such a control's paint.
  if (color.isValid() && color.alpha() == 0) return;
  const QFont f = textFont();
  painter.setFont(f);
  painter.setPen(color);
  // Alignment comes from the skin's align/valign attributes. Wrapped text may use several lines;
  // otherwise it stays on one line.
  int flags = int(align_);
  if (wrap) {
    flags |= Qt::TextWordWrap;
    painter.drawText(rect, flags, text);
    return;
  }
  flags |= Qt::TextSingleLine;
  if (endEllipsis_) {
    // The text is cut to the rect's width with a trailing ellipsis.
    painter.drawText(rect, flags, QFontMetrics(f).elidedText(text, Qt::ElideRight, rect.width()));
  } else {
    painter.drawText(rect, flags, text);
  }
}

}  // namespace zarvix::ui
