/*
 * Lays out child controls inside a container's rectangle minus its scaled inset. Container keeps
 * an ordered items_ list alongside Qt parenting, and each child's owner_ points back to it;
 * adding, removing and child destruction keep both in step and call the itemAdded and itemRemoved
 * hooks. Changes only mark the layout dirty and post one LayoutRequest, which relayout handles.
 * relayout also runs on resize: it calls layoutChildren and then each child's relayoutContent. The
 * base class places each visible child in the whole area, the vertical and horizontal layouts
 * share layoutBox, and TabLayout shows one page at a time.
 */
#include "ui/container.h"

#include "ui/attributes.h"
#include "ui/paint_manager.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace zarvix::ui {

namespace {

using attr::kMaxSkinLength;

int bounded(int value, int min, int max) {
  // A maximum of 0 or less means no upper limit. When the limits conflict, the minimum wins:
  // bounded(50, 60, 40) is 60.
  if (max > 0) value = std::min(value, max);
  return std::max(value, min);
}

// Sizes along one axis: fixed children keep their size, the rest share what is left
// within their limits.
struct Cell {
  int size = 0;
  int min = 0;
  int max = 0;
  bool stretch = false;
};

// 64 bits: many huge children must not overflow the sums.
void distribute(std::vector<Cell>& cells, qint64 space) {
  // Only stretch cells share the space; the caller has already sized the fixed cells.
  std::vector<Cell*> open;
  for (Cell& c : cells)
    if (c.stretch) open.push_back(&c);
  while (!open.empty()) {
    // An even share of the remaining space, at least 0 and capped at QWIDGETSIZE_MAX so it fits in
    // an int.
    const int share = int(std::min<qint64>(std::max<qint64>(0, space) / qint64(open.size()), QWIDGETSIZE_MAX));
    bool pinned = false;
    for (auto it = open.begin(); it != open.end();) {
      Cell* c = *it;
      const int wanted = bounded(share, c->min, c->max);
      if (wanted != share) {  // hits a limit: takes its limit, the others share the rest
        c->size = wanted;
        space -= wanted;
        it = open.erase(it);
        pinned = true;
      } else {
        ++it;
      }
    }
    // A pinned cell changes the space left, so the share is recomputed for the rest. For example,
    // 100 pixels over two cells, one with max 30: the first pass pins it at 30, and the second
    // cell then gets 70.
    if (pinned) continue;
    // Pixels left over from the integer division go one each to the first cells, so 10 pixels over
    // 3 cells give 4, 3 and 3.
    qint64 rest = std::max<qint64>(0, space) - qint64(share) * qint64(open.size());
    for (Cell* c : open) {
      c->size = share + (rest > 0 ? 1 : 0);
      if (rest > 0) --rest;
    }
    break;
  }
}

int alignedOffset(qint64 free, Qt::Alignment align, Qt::Alignment center, Qt::Alignment end) {
  // When the child fills or overflows the space there is nothing to align, and the child starts at
  // the beginning.
  if (free <= 0) return 0;
  free = std::min<qint64>(free, QWIDGETSIZE_MAX);
  // Centring is checked before the end flag; with neither flag set, the child starts at the
  // beginning.
  if (align & center) return int(free / 2);
  if (align & end) return int(free);
  return 0;
}

// Keeps positions computed in 64 bits inside the range Qt accepts for a widget.
int clampCoordinate(qint64 v) { return int(std::clamp<qint64>(v, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)); }

}  // namespace

Container::Container(QWidget* parent) : Control(parent) { setClassName(QStringLiteral("Container")); }

Container::~Container() {
  // The children go with QWidget's destructor; they must not call back into this half-destroyed object.
  for (Control* c : std::as_const(items_)) c->owner_ = nullptr;
  items_.clear();
}

bool Container::add(Control* control) { return addAt(control, count()); }

bool Container::addAt(Control* control, int index) {
  // Refuses null, the container itself and any of its ancestors, since any of these would make a
  // parenting cycle.
  if (!control || control == this || control->isAncestorOf(this)) return false;
  // Adding a control to the container it is already in fails rather than moving it.
  if (control->owner_ == this) return false;
  // A control held by another container is moved here: taken out there without being destroyed.
  if (control->owner_) control->owner_->remove(control, false);
  // Read before reparenting, because QWidget::setParent hides the widget.
  const bool shown = control->isShownInLayout();
  // The index is clamped, so -5 inserts first and anything beyond count() appends.
  index = std::clamp(index, 0, count());
  if (control->parentWidget() != this) control->setParent(this);
  control->owner_ = this;
  items_.insert(index, control);
  if (manager() && control->manager() != manager()) control->setManager(manager());
  if (shown && isVisible()) control->show();
  // The hook runs after the insertion, so the index is already the item's position; TabLayout uses
  // it to shift its current page.
  itemAdded(control, index);
  invalidateLayout();
  return true;
}

bool Container::remove(Control* control, bool destroy) {
  const int index = indexOf(control);
  if (index < 0) return false;
  items_.removeAt(index);
  control->owner_ = nullptr;
  itemRemoved(control, index);
  if (destroy) {
    // Later: the control may be the sender of the notification being handled right now.
    control->hide();
    control->setObjectName(QString());
    control->deleteLater();
  } else {
    // Not destroyed: the control is detached from the widget tree and left to the caller.
    control->setParent(nullptr);
  }
  invalidateLayout();
  return true;
}

void Container::removeAll() {
  while (!items_.isEmpty()) remove(items_.last(), true);
}

Control* Container::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

void Container::itemDestroyed(Control* control) {
  // Drops a child from the list and runs the hook, without touching the widget itself.
  const int index = indexOf(control);
  if (index < 0) return;
  items_.removeAt(index);
  itemRemoved(control, index);
  invalidateLayout();
}

void Container::itemAdded(Control*, int) {}
void Container::itemRemoved(Control*, int) {}

void Container::setInset(const QMargins& inset) {
  // Each side is clamped to 0..kMaxSkinLength, so negative or huge skin values cannot invert or
  // overflow the layout.
  auto c = [](int v) { return std::clamp(v, 0, kMaxSkinLength); };
  inset_ = QMargins(c(inset.left()), c(inset.top()), c(inset.right()), c(inset.bottom()));
  invalidateLayout();
}

void Container::setChildPadding(int padding) {
  childPadding_ = std::clamp(padding, 0, kMaxSkinLength);
  invalidateLayout();
}

bool Container::setAttribute(const QString& name, const QString& value) {
  if (name == u"inset") {
    if (auto m = attr::parseMargins(value)) setInset(*m);
    else badValue(name, value);
    return true;
  }
  if (name == u"childpadding") {
    if (auto v = attr::parseInt(value)) setChildPadding(*v);
    else badValue(name, value);
    return true;
  }
  if (name == u"childalign") {
    Qt::Alignment h;
    if (value == u"left") h = Qt::AlignLeft;
    else if (value == u"center") h = Qt::AlignHCenter;
    else if (value == u"right") h = Qt::AlignRight;
    else return badValue(name, value), true;
    // Only the horizontal bits are replaced; the vertical choice stays as it was.
    childAlign_ = (childAlign_ & Qt::AlignVertical_Mask) | h;
    invalidateLayout();
    return true;
  }
  if (name == u"childvalign") {
    Qt::Alignment v;
    if (value == u"top") v = Qt::AlignTop;
    else if (value == u"vcenter" || value == u"center") v = Qt::AlignVCenter;
    else if (value == u"bottom") v = Qt::AlignBottom;
    else return badValue(name, value), true;
    childAlign_ = (childAlign_ & Qt::AlignHorizontal_Mask) | v;
    invalidateLayout();
    return true;
  }
  return Control::setAttribute(name, value);
}

void Container::relayout(bool force) {
  // Skips the pass when nothing is dirty and the size is the one last laid out; force always lays
  // out.
  if (!force && !dirty_ && size() == laidOutSize_) return;
  dirty_ = false;
  laidOutSize_ = size();
  layoutChildren(rect().marginsRemoved(scale(inset_)));
  // Children lay out their own content only after they have their new geometry.
  for (Control* c : std::as_const(items_)) c->relayoutContent(force);
}

void Container::invalidateLayout() {
  dirty_ = true;
  // Only one LayoutRequest is pending at a time, so several changes in a row cost one layout pass.
  if (layoutPosted_) return;
  layoutPosted_ = true;
  QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool Container::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    // Cleared before relayout, so changes made during the pass post a fresh request.
    layoutPosted_ = false;
    relayout();
  }
  return Control::event(event);
}

void Container::resizeEvent(QResizeEvent* event) {
  Control::resizeEvent(event);
  // A resize lays out at once rather than waiting for a posted request.
  relayout();
}

QList<Control*> Container::visibleItems() const {
  QList<Control*> out;
  out.reserve(items_.size());
  for (Control* c : items_)
    if (c->isShownInLayout()) out.push_back(c);
  return out;
}

void Container::placeInCell(Control* child, const QRect& cell) {
  // The child's padding comes off the cell first. A fixed skin size replaces the cell size, and
  // both are bounded by the child's min and max. For example, a 40-wide child centred in a
  // 100-wide cell is placed at left + 30.
  const QRect r = cell.marginsRemoved(scale(child->padding()));
  const QSize min = scale(child->skinMinSize());
  const QSize max = scale(child->skinMaxSize());
  const int w = bounded(child->skinWidth() > 0 ? scale(child->skinWidth()) : r.width(), min.width(), max.width());
  const int h =
      bounded(child->skinHeight() > 0 ? scale(child->skinHeight()) : r.height(), min.height(), max.height());
  const int x = r.left() + alignedOffset(r.width() - w, childAlign_, Qt::AlignHCenter, Qt::AlignRight);
  const int y = r.top() + alignedOffset(r.height() - h, childAlign_, Qt::AlignVCenter, Qt::AlignBottom);
  child->setGeometry(x, y, std::max(0, w), std::max(0, h));
}

void Container::layoutChildren(const QRect& area) {
  for (Control* c : visibleItems()) placeInCell(c, area);
}

// --- boxes ---------------------------------------------------------------------------

namespace {

// Lays `items` along one axis. `vertical` picks the axis; the code reads as the vertical case.
void layoutBox(Container& box, const QList<Control*>& items, const QRect& area, bool vertical, int gap,
               Qt::Alignment childAlign) {
  if (items.isEmpty()) return;
  auto mainOf = [&](const QSize& s) { return vertical ? s.height() : s.width(); };
  auto crossOf = [&](const QSize& s) { return vertical ? s.width() : s.height(); };
  const int areaMain = vertical ? area.height() : area.width();
  const int areaCross = vertical ? area.width() : area.height();

  std::vector<Cell> cells(items.size());
  std::vector<QMargins> pads(items.size());
  // Space already taken along the axis: n - 1 gaps for n items, plus each item's padding on that
  // axis and each fixed item's size.
  qint64 used = qint64(gap) * (items.size() - 1);
  bool anyStretch = false;
  for (int i = 0; i < items.size(); ++i) {
    Control* c = items[i];
    pads[i] = box.scale(c->padding());
    used += vertical ? pads[i].top() + pads[i].bottom() : pads[i].left() + pads[i].right();
    Cell& cell = cells[i];
    cell.min = mainOf(box.scale(c->skinMinSize()));
    cell.max = mainOf(box.scale(c->skinMaxSize()));
    // The fixed size is tested unscaled, then scaled and bounded by the scaled limits.
    const int fixed = mainOf(QSize(c->skinWidth(), c->skinHeight()));
    if (fixed > 0) {
      cell.size = bounded(box.scale(fixed), cell.min, cell.max);
      used += cell.size;
    } else {
      cell.stretch = true;
      anyStretch = true;
    }
  }
  // What remains is shared among the stretch items. It may be negative, and distribute treats that
  // as zero.
  distribute(cells, areaMain - used);

  qint64 pos = vertical ? area.top() : area.left();
  // The run as a whole is aligned only when no item stretches, since stretch items take all the
  // free space. For example, in a vertical box 300 high with two fixed 50-high items and a gap of
  // 10, used is 110 and centring starts the run 95 down.
  if (!anyStretch)
    pos += alignedOffset(areaMain - used, childAlign, vertical ? Qt::AlignVCenter : Qt::AlignHCenter,
                         vertical ? Qt::AlignBottom : Qt::AlignRight);
  for (int i = 0; i < items.size(); ++i) {
    Control* c = items[i];
    const QMargins& pad = pads[i];
    const int padStart = vertical ? pad.top() : pad.left();
    const int padEnd = vertical ? pad.bottom() : pad.right();
    const int crossStart = vertical ? pad.left() : pad.top();
    const int crossSpace = areaCross - crossStart - (vertical ? pad.right() : pad.bottom());
    const int fixedCross = crossOf(QSize(c->skinWidth(), c->skinHeight()));
    // Across the axis, each child fills the space its padding leaves unless it has a fixed size,
    // and it is aligned within that space.
    const int cross = bounded(fixedCross > 0 ? box.scale(fixedCross) : crossSpace,
                              crossOf(box.scale(c->skinMinSize())), crossOf(box.scale(c->skinMaxSize())));
    const int crossPos = (vertical ? area.left() : area.top()) + crossStart +
                         alignedOffset(crossSpace - cross, childAlign,
                                       vertical ? Qt::AlignHCenter : Qt::AlignVCenter,
                                       vertical ? Qt::AlignRight : Qt::AlignBottom);
    pos += padStart;
    // Clamped so a cell that got nothing, or a negative size, gives a zero-size child.
    const int main = std::max(0, cells[i].size);
    if (vertical) c->setGeometry(crossPos, clampCoordinate(pos), std::max(0, cross), main);
    else c->setGeometry(clampCoordinate(pos), crossPos, main, std::max(0, cross));
    // Advances past the item's size, its end padding and the gap.
    pos += main + padEnd + gap;
  }
}

}  // namespace

VerticalLayout::VerticalLayout(QWidget* parent) : Container(parent) { setClassName(QStringLiteral("VerticalLayout")); }

void VerticalLayout::layoutChildren(const QRect& area) {
  layoutBox(*this, visibleItems(), area, true, scale(childPadding()), childAlign());
}

HorizontalLayout::HorizontalLayout(QWidget* parent) : Container(parent) {
  setClassName(QStringLiteral("HorizontalLayout"));
}

void HorizontalLayout::layoutChildren(const QRect& area) {
  layoutBox(*this, visibleItems(), area, false, scale(childPadding()), childAlign());
}

// --- tabs ----------------------------------------------------------------------------

TabLayout::TabLayout(QWidget* parent) : Container(parent) { setClassName(QStringLiteral("TabLayout")); }

bool TabLayout::selectItem(int index) {
  if (index < 0 || index >= count()) return false;
  current_ = index;
  // Exactly the chosen page is visible. No relayout is needed, because layoutChildren places
  // hidden pages too.
  for (int i = 0; i < count(); ++i) items_[i]->setVisible(i == index);
  return true;
}

bool TabLayout::setAttribute(const QString& name, const QString& value) {
  if (name == u"selectedid") {
    auto v = attr::parseInt(value);
    // wanted_ keeps the requested page even when it does not exist yet, so itemAdded can select it
    // when that index arrives.
    if (!v || *v < 0) return badValue(name, value), true;
    wanted_ = *v;
    selectItem(*v);
    return true;
  }
  return Container::setAttribute(name, value);
}

void TabLayout::itemAdded(Control* control, int index) {
  // An insertion at or before the current page shifts current_, so it still names the same page.
  if (current_ >= 0 && index <= current_) ++current_;
  // With nothing shown, the page arriving at the wanted index becomes current; every other new
  // page starts hidden.
  if (current_ < 0 && index == wanted_) {
    current_ = index;
    control->setVisible(true);
  } else if (index != current_) {
    control->setVisible(false);
  }
}

void TabLayout::itemRemoved(Control*, int index) {
  // Removing a page before the current one shifts the index. Removing the current page shows the
  // one now at its index, or else the last page.
  if (index < current_) {
    --current_;
  } else if (index == current_) {
    current_ = -1;
    if (count() > 0) selectItem(std::min(index, count() - 1));
  }
}

void TabLayout::layoutChildren(const QRect& area) {
  // Hidden pages are placed too, so switching pages needs no layout pass.
  for (Control* c : std::as_const(items_)) placeInCell(c, area);
}

}  // namespace zarvix::ui
