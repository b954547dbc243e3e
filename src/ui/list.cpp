/*
 * Implements list items that carry a selected flag, and the scrolling List that lays them out in a
 * column with an optional vertical scroll bar. The list owns the selection index current_ and
 * pushes it to its ListLabelElement items through markSelected. An item asked to become selected
 * goes back through List::selectItem, so both sides stay in step. Program calls select silently,
 * while mouse and keyboard go through userSelect, which raises "itemselect". Layout offsets items
 * by the scroll bar value, so scrolling re-runs the layout through the scroll bar's valueChanged.
 */
#include "ui/list.h"

#include "ui/attributes.h"
#include "ui/combo.h"
#include "ui/notify.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace zarvix::ui {

ListLabelElement::ListLabelElement(QWidget* parent) : Label(parent) {
  setClassName(QStringLiteral("ListLabelElement"));
}

int ListLabelElement::index() const {
  if (auto* list = qobject_cast<List*>(parentContainer())) return list->indexOf(this);
  if (auto* combo = qobject_cast<Combo*>(parentWidget())) return combo->indexOf(this);
  return -1;
}

// Only changes the flag and repaints; the list or combo keeps its own index, so callers outside
// them must keep both in step.
void ListLabelElement::markSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

// Inside a list, a deselect clears the list's selection only when this item is the current one.
// Outside a list, and for a deselect in a combo, only the item's own flag changes.
void ListLabelElement::setSelected(bool selected) {
  if (auto* list = qobject_cast<List*>(parentContainer())) {
    const int i = list->indexOf(this);
    if (selected) list->selectItem(i);
    else if (list->currentIndex() == i) list->selectItem(-1);
    return;
  }
  if (auto* combo = qobject_cast<Combo*>(parentWidget()); combo && selected) {
    combo->selectItem(combo->indexOf(this));
    return;
  }
  markSelected(selected);
}

// Lets a combo refresh whatever it shows for this element when its text changes.
void ListLabelElement::textUpdated() {
  if (auto* combo = qobject_cast<Combo*>(parentWidget())) combo->elementTextChanged(this);
}

bool ListLabelElement::setAttribute(const QString& name, const QString& value) {
  if (name == u"selected") {
    if (auto v = attr::parseBool(value)) setSelected(*v);
    else badValue(name, value);
    return true;
  }
  if (name == u"hotbkcolor" || name == u"selectedbkcolor") {
    // An unreadable colour is reported and the old colour stays, but the item still repaints.
    if (auto c = attr::parseColor(value)) (name == u"hotbkcolor" ? hotBkColor_ : selectedBkColor_) = *c;
    else badValue(name, value);
    update();
    return true;
  }
  if (name == u"hotimage") return hotImage_ = resolveImage(value), update(), true;
  if (name == u"selectedimage") return selectedImage_ = resolveImage(value), update(), true;
  return Label::setAttribute(name, value);
}

QColor ListLabelElement::currentTextColor() const {
  // The selected colours win over the hot ones. A selected text colour applies only while the item
  // is enabled, but a selected background applies even when it is disabled.
  if (selected_ && isEnabled() && selectedTextColor_.isValid()) return selectedTextColor_;
  return Label::currentTextColor();
}

QColor ListLabelElement::currentBkColor() const {
  if (selected_ && selectedBkColor_.isValid()) return selectedBkColor_;
  if (isHot() && isEnabled() && hotBkColor_.isValid()) return hotBkColor_;
  return Label::currentBkColor();
}

void ListLabelElement::paintStatusImage(QPainter& painter) {
  if (selected_ && !selectedImage_.isEmpty()) drawImage(painter, selectedImage_, rect());
  else if (isHot() && isEnabled() && !hotImage_.isEmpty()) drawImage(painter, hotImage_, rect());
}

// --- List ----------------------------------------------------------------------------

List::List(QWidget* parent) : Container(parent), scrollBar_(new QScrollBar(Qt::Vertical, this)) {
  setClassName(QStringLiteral("List"));
  setFocusPolicy(Qt::StrongFocus);
  scrollBar_->hide();
  scrollBar_->setRange(0, 0);
  connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { relayout(true); });
  // Goes through setAttribute so the scroll bar gets its style sheet from the default colour.
  setAttribute(QStringLiteral("scrollbarcolor"), QStringLiteral("#90808080"));
}

// An item's own skin height wins over the list's itemheight; both are in skin units and scaled
// here.
int List::itemHeight(const Control* item) const {
  return scale(item->skinHeight() > 0 ? item->skinHeight() : skinItemHeight_);
}

int List::scrollOffset() const { return scrollBar_->value(); }

void List::layoutChildren(const QRect& area) {
  const QList<Control*> items = visibleItems();
  const int gap = scale(childPadding());
  // Totals the scaled heights, paddings and gaps in 64 bits, e.g. three 24-pixel items with gap 2
  // give 2 * 2 + 72 = 76. In a 50-pixel area that needs a bar, with range 0..26.
  qint64 total = items.isEmpty() ? 0 : qint64(gap) * (items.size() - 1);
  for (Control* c : items) {
    const QMargins pad = scale(c->padding());
    total += pad.top() + itemHeight(c) + pad.bottom();
  }
  const bool needBar = total > area.height() && area.height() > 0;
  const int barWidth = scale(skinScrollBarWidth_);
  QRect content = area;
  {
    // Range changes move the value; the positions below use the final one.
    const QSignalBlocker block(scrollBar_);
    if (needBar) {
      content.setRight(area.right() - barWidth);
      scrollBar_->setGeometry(area.right() - barWidth + 1, area.top(), barWidth, area.height());
      // The range is clamped to the widest widget size so huge lists still fit in an int.
      scrollBar_->setRange(0, int(std::min<qint64>(total - area.height(), QWIDGETSIZE_MAX)));
      scrollBar_->setPageStep(area.height());
      scrollBar_->setSingleStep(scale(skinItemHeight_));
      scrollBar_->raise();
    } else {
      scrollBar_->setRange(0, 0);
    }
  }
  scrollBar_->setVisible(needBar);

  // Items start above the area by the scroll value. Positions are clamped when set, but y keeps
  // growing in 64 bits.
  qint64 y = content.top() - scrollBar_->value();
  for (Control* c : items) {
    const QMargins pad = scale(c->padding());
    const int h = itemHeight(c);
    y += pad.top();
    // Items with a skin width keep it; the others fill the width left beside the bar, minus their
    // side padding.
    const int w = c->skinWidth() > 0 ? scale(c->skinWidth()) : content.width() - pad.left() - pad.right();
    c->setGeometry(content.left() + pad.left(), int(std::min<qint64>(y, QWIDGETSIZE_MAX)), std::max(0, w), h);
    y += h + pad.bottom() + gap;
  }
}

void List::ensureVisible(int index) {
  Control* target = itemAt(index);
  if (!target || !target->isShownInLayout()) return;
  // Relayout first so the geometry compared below matches the current scroll range.
  relayout();
  const QRect area = rect().marginsRemoved(scale(inset()));
  const QRect r = target->geometry();
  int value = scrollBar_->value();
  // Scrolls by the smallest amount: an item 10 pixels above the area lowers the value by 10, and
  // one below it raises it by just enough to show its bottom edge.
  if (r.top() < area.top()) value -= area.top() - r.top();
  else if (r.bottom() > area.bottom()) value += r.bottom() - area.bottom();
  scrollBar_->setValue(value);
}

int List::itemIndexAt(const QPoint& pos) const {
  for (int i = 0; i < count(); ++i) {
    Control* c = itemAt(i);
    if (c->isShownInLayout() && c->geometry().contains(pos)) return i;
  }
  return -1;
}

bool List::selectItem(int index, bool notify) {
  // Indices below -1 or past the end are refused; selecting the current index again is a no-op
  // that reports success.
  if (index < -1 || index >= count()) return false;
  if (index == current_) return true;
  const int old = current_;
  if (auto* e = qobject_cast<ListLabelElement*>(itemAt(old))) e->markSelected(false);
  current_ = index;
  if (auto* e = qobject_cast<ListLabelElement*>(itemAt(index))) e->markSelected(true);
  ensureVisible(index);
  if (notify)
    return sendNotify(QString::fromLatin1(notify_type::kItemSelect), quintptr(std::max(index, 0)), old);
  return true;
}

bool List::userSelect(int index) {
  if (index == current_) return true;
  const int old = current_;
  selectItem(index);
  // Unlike selectItem, this always notifies and passes the index as is.
  return sendNotify(QString::fromLatin1(notify_type::kItemSelect), quintptr(index), old);
}

void List::itemAdded(Control* control, int index) {
  // An insert at or before the selected item shifts the selection down one place.
  if (current_ >= 0 && index <= current_) ++current_;
  auto* e = qobject_cast<ListLabelElement*>(control);
  if (e && e->isSelected()) {
    // The flag is cleared first so selectItem's markSelected(true) takes effect and the element
    // becomes the list's selection.
    e->selected_ = false;
    selectItem(index);
  }
}

// Removing the selected item leaves nothing selected; removing one above it shifts the index up.
void List::itemRemoved(Control* control, int index) {
  if (auto* e = qobject_cast<ListLabelElement*>(control)) e->markSelected(false);
  if (index == current_) current_ = -1;
  else if (index < current_) --current_;
}

bool List::setAttribute(const QString& name, const QString& value) {
  if (name == u"itemheight" || name == u"scrollbarwidth") {
    auto v = attr::parseLength(value);
    // Zero, negative or unreadable lengths are reported and the old value stays.
    if (!v || *v <= 0) return badValue(name, value), true;
    (name == u"itemheight" ? skinItemHeight_ : skinScrollBarWidth_) = *v;
    invalidateLayout();
    return true;
  }
  if (name == u"scrollbarcolor") {
    auto c = attr::parseColor(value);
    if (!c) return badValue(name, value), true;
    scrollBarColor_ = *c;
    scrollBar_->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:transparent;margin:0;border:none}"
                       "QScrollBar::handle:vertical{background:%1;min-height:16px;border-radius:3px}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent}")
            .arg(scrollBarColor_.name(QColor::HexArgb)));
    return true;
  }
  return Container::setAttribute(name, value);
}

void List::mousePressEvent(QMouseEvent* event) {
  // Non-left clicks, and clicks beside every item, are ignored so the parent can handle them.
  const int index = event->button() == Qt::LeftButton ? itemIndexAt(event->position().toPoint()) : -1;
  if (index < 0) {
    event->ignore();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  // Guarded because the "itemselect" handlers may delete the item.
  QPointer<Control> item = itemAt(index);
  if (!userSelect(index) || !item) return;
  item->sendNotify(QString::fromLatin1(notify_type::kItemClick), quintptr(index));
}

void List::mouseDoubleClickEvent(QMouseEvent* event) {
  const int index = event->button() == Qt::LeftButton ? itemIndexAt(event->position().toPoint()) : -1;
  if (index < 0) {
    event->ignore();
    return;
  }
  itemAt(index)->sendNotify(QString::fromLatin1(notify_type::kItemActivate), quintptr(index));
}

void List::wheelEvent(QWheelEvent* event) {
  if (!scrollBar_->isVisible()) {
    event->ignore();
    return;
  }
  const int before = scrollBar_->value();
  // One wheel notch (120) moves three single steps, e.g. 72 pixels for 24-pixel items; a positive
  // delta scrolls up.
  scrollBar_->setValue(before - event->angleDelta().y() * scrollBar_->singleStep() / 40);
  // At either end nothing moves, so the event goes on to the parent.
  if (scrollBar_->value() == before) event->ignore();
}

void List::keyPressEvent(QKeyEvent* event) {
  int target = current_;
  switch (event->key()) {
    // With nothing selected, both Up and Down land on the first item; in an empty list the bounds
    // check below drops the key.
    case Qt::Key_Up: target = std::max(0, current_ - 1); break;
    case Qt::Key_Down: target = std::min(count() - 1, current_ + 1); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count() - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Control* item = currentItem())
        item->sendNotify(QString::fromLatin1(notify_type::kItemActivate), quintptr(current_));
      return;
    default: Container::keyPressEvent(event); return;
  }
  if (target >= 0 && target < count()) userSelect(target);
}

}  // namespace zarvix::ui
