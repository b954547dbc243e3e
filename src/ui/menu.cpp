/*
 * Builds pop-up menus from a skin whose root is a Menu container of MenuElement items, each drawn
 * with an optional icon left of its text. The Menu widget has its own PaintManager holding the
 * built controls. It sizes itself from the skin, opens at a screen position and tracks one
 * highlighted item in hot_, shown by marking that element selected. Mouse release, Enter or Space
 * activate the highlighted item: the menu closes, then notifies the owner manager and emits
 * triggered().
 */
#include "ui/menu.h"

#include "ui/attributes.h"
#include "ui/builder.h"
#include "ui/container.h"
#include "ui/resource_manager.h"
#include "ui/ui_log.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace zarvix::ui {

namespace {
constexpr int kDefaultMenuWidth = 160;
constexpr int kDefaultItemHeight = 32;
}  // namespace

MenuElement::MenuElement(QWidget* parent) : ListLabelElement(parent) {
  setClassName(QStringLiteral("MenuElement"));
  setSkinHeight(kDefaultItemHeight);
  // The 36-pixel left text padding leaves room for the icon drawn at x 10, 16 wide by default.
  setAttribute(QStringLiteral("textpadding"), QStringLiteral("36,0,8,0"));
}

void MenuElement::setIcon(const QString& skinPath) {
  icon_ = resolveImage(skinPath);
  update();
}

bool MenuElement::setAttribute(const QString& name, const QString& value) {
  if (name == u"icon") return setIcon(value), true;
  if (name == u"iconsize") {
    auto v = attr::parseLength(value, attr::kMaxSkinGlyphSize);
    if (v && *v > 0) skinIconSize_ = *v;
    else badValue(name, value);
    update();
    return true;
  }
  return ListLabelElement::setAttribute(name, value);
}

void MenuElement::paintStatusImage(QPainter& painter) {
  // The keyboard highlight (selected) looks like the mouse one.
  if (isSelected() && !selectedBkColor_.isValid() && hotBkColor_.isValid()) painter.fillRect(rect(), hotBkColor_);
  ListLabelElement::paintStatusImage(painter);
  if (icon_.isEmpty()) return;
  const int size = scale(skinIconSize_);
  // Centred vertically, e.g. a 32-pixel item with a 16-pixel icon puts it at y 8, before scaling.
  drawImage(painter, icon_, QRect(scale(10), (height() - size) / 2, size, size));
}

// --- Menu ----------------------------------------------------------------------------

namespace {
// Some window systems (Wayland) place a pop-up only next to a window of the program.
QWidget* popupParent(PaintManager* owner, QWidget* parent) {
  if (parent || !owner || !owner->host()) return parent;
  return owner->host()->window();
}
}  // namespace

Menu::Menu(PaintManager* owner, QWidget* parent)
    : QWidget(popupParent(owner, parent), Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      owner_(owner),
      manager_(this) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

Menu::~Menu() = default;

bool Menu::load(const QString& skinNameOrFile, QString* error) {
  Builder builder;
  Control* root = builder.build(skinNameOrFile, &manager_, nullptr, error);
  if (!root) return false;
  // A skin with another root is refused and its tree deleted, so the menu keeps what it had.
  if (builder.rootTag() != u"Menu") {
    if (error) *error = ResourceManager::instance().displayPath(ResourceManager::instance().skinFile(skinNameOrFile)) +
                        QStringLiteral(": not a menu (root element <Menu> expected)");
    delete root;
    return false;
  }
  manager_.setRoot(root);
  // The old highlight index would point into the previous items.
  hot_ = -1;
  return true;
}

QList<MenuElement*> Menu::items() const {
  QList<MenuElement*> out;
  // Only direct MenuElement children of the root container count as items; other controls are
  // skipped.
  if (auto* box = qobject_cast<Container*>(manager_.root())) {
    for (int i = 0; i < box->count(); ++i)
      if (auto* e = qobject_cast<MenuElement*>(box->itemAt(i))) out.push_back(e);
  }
  return out;
}

MenuElement* Menu::findItem(const QString& name) const {
  return qobject_cast<MenuElement*>(manager_.findControl(name));
}

QSize Menu::menuSize() const {
  auto* box = qobject_cast<Container*>(manager_.root());
  if (!box) return {};
  const int width = box->skinWidth() > 0 ? box->skinWidth() : kDefaultMenuWidth;
  int height = box->skinHeight();
  // Without a skin height, adds the inset, each shown item's padding and height, and the gaps
  // between them. For example, an inset of 4 top and bottom, two 32-pixel items and a gap of 2
  // give 8 + 64 + 2 = 74, scaled once at the end.
  if (height <= 0) {
    const QMargins inset = box->inset();
    height = inset.top() + inset.bottom();
    int shown = 0;
    for (int i = 0; i < box->count(); ++i) {
      Control* c = box->itemAt(i);
      if (!c->isShownInLayout()) continue;
      height += c->padding().top() + c->padding().bottom() + (c->skinHeight() > 0 ? c->skinHeight() : kDefaultItemHeight);
      ++shown;
    }
    if (shown > 1) height += box->childPadding() * (shown - 1);
  }
  return manager_.scale(QSize(width, height));
}

void Menu::popup(const QPoint& globalPos) {
  if (!manager_.root()) {
    uiLog(QStringLiteral("menu without items not shown"));
    return;
  }
  const QSize size = menuSize();
  QPoint pos = globalPos;
  if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    const QRect avail = screen->availableGeometry();
    // Flips to the other side of the point when the menu would cross the screen edge. On a screen
    // 1920 wide, x 1850 with width 160 ends at 2010, so x becomes 1690, but never less than the
    // screen's left edge.
    if (pos.x() + size.width() > avail.right() + 1) pos.rx() = std::max(avail.left(), pos.x() - size.width());
    if (pos.y() + size.height() > avail.bottom() + 1) pos.ry() = std::max(avail.top(), pos.y() - size.height());
  }
  setHotItem(-1);
  setGeometry(QRect(pos, size));
  show();
  setFocus(Qt::PopupFocusReason);
}

MenuElement* Menu::itemAt(const QPoint& pos) const {
  QWidget* child = childAt(pos);
  while (child && !qobject_cast<MenuElement*>(child)) child = child->parentWidget();
  return qobject_cast<MenuElement*>(child);
}

void Menu::setHotItem(int index) {
  const QList<MenuElement*> list = items();
  for (int i = 0; i < list.size(); ++i) list[i]->markSelected(i == index);
  hot_ = index;
}

void Menu::activate(MenuElement* item) {
  if (!item || !item->isEnabled()) return;
  QPointer<Menu> self(this);
  QPointer<MenuElement> sender(item);
  const QString name = item->name();
  // Closes before notifying, and keeps the name, because a handler may delete the menu or the
  // item.
  close();
  // Without an owner, or once the owner is gone, the menu's own manager receives the notification.
  PaintManager* target = owner_ ? owner_.data() : &manager_;
  if (sender) target->sendNotify(sender, QString::fromLatin1(notify_type::kMenu));
  if (self) emit triggered(name);
}

void Menu::mouseMoveEvent(QMouseEvent* event) {
  MenuElement* item = itemAt(event->position().toPoint());
  setHotItem(item ? int(items().indexOf(item)) : -1);
}

void Menu::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A release outside the menu, such as after a press elsewhere, chooses nothing.
  if (!rect().contains(event->position().toPoint())) return;
  if (MenuElement* item = itemAt(event->position().toPoint())) activate(item);
}

void Menu::keyPressEvent(QKeyEvent* event) {
  const QList<MenuElement*> list = items();
  // Walks cyclically past disabled and hidden items, at most once round the list, and gives -1
  // when none qualifies. With three items, Down from 2 gives (2 + 1 + 3) % 3 = 0.
  auto step = [&](int from, int dir) {
    for (int n = 0, i = from; n < list.size(); ++n) {
      i = (i + dir + int(list.size())) % int(list.size());
      if (list[i]->isEnabled() && list[i]->isShownInLayout()) return i;
    }
    return -1;
  };
  switch (event->key()) {
    case Qt::Key_Down: setHotItem(step(hot_ < 0 ? -1 : hot_, 1)); return;
    // With no highlight, Up starts from 0 and so wraps to the last item.
    case Qt::Key_Up: setHotItem(step(hot_ < 0 ? 0 : hot_, -1)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (hot_ >= 0 && hot_ < list.size()) activate(list[hot_]);
      return;
    case Qt::Key_Escape: close(); return;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace zarvix::ui
