/*
 * Button is a Label that reacts to clicks and keys. It draws an image and colours chosen by its
 * state, lays child controls over its area, and can select a tab in a named TabLayout when
 * activated. Option adds a selected state shared within a group across the window. CheckBox is an
 * Option that refuses groups, so it always toggles. Mouse release inside the button and Space,
 * Return or Enter all end in activate(), which sends the notifications; statusImage and the colour
 * getters are read at paint time.
 */
#include "ui/button.h"

#include "ui/accessibility.h"
#include "ui/attributes.h"
#include "ui/container.h"
#include "ui/paint_manager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace zarvix::ui {

namespace {

// Only what the content shows: tool tips of its parts describe the parts, not the button.
void collectShownTexts(const Control& control, QStringList& out) {
  // A hidden part adds nothing, and neither does anything under it.
  if (!control.isShownInLayout()) return;
  if (!control.text().isEmpty()) out << control.text();
  for (const QObject* child : control.children())
    if (const auto* part = qobject_cast<const Control*>(child)) collectShownTexts(*part, out);
}

}  // namespace

Button::Button(QWidget* parent) : Label(parent) {
  setClassName(QStringLiteral("Button"));
  // Tab focus only: the keyboard reaches the button with Tab, and a click does not take focus.
  setFocusPolicy(Qt::TabFocus);
  // Set through setAttribute, so a skin's own align overrides it.
  setAttribute(QStringLiteral("align"), QStringLiteral("center"));
}

void Button::setBindTab(const QString& tabLayoutName, int index) {
  bindTabName_ = tabLayoutName;
  bindTabIndex_ = index;
}

bool Button::setAttribute(const QString& name, const QString& value) {
  static const ImageAttribute<Button> kImages[] = {
      {u"normalimage", &Button::normalImage_},       {u"hotimage", &Button::hotImage_},
      {u"pushedimage", &Button::pushedImage_},       {u"disabledimage", &Button::disabledImage_},
      {u"foreimage", &Button::foreImage_},           {u"selectedimage", &Button::selectedImage_},
      {u"selectedhotimage", &Button::selectedHotImage_},
  };
  static const ColorAttribute<Button> kColors[] = {
      {u"hotbkcolor", &Button::hotBkColor_},
      {u"pushedbkcolor", &Button::pushedBkColor_},
      {u"selectedbkcolor", &Button::selectedBkColor_},
  };
  // Both tables map attribute names to members; a match stores the value and repaints.
  if (setImageAttribute(*this, kImages, name, value) || setColorAttribute(*this, kColors, name, value)) {
    update();
    return true;
  }
  if (name == u"bindtablayoutname") return bindTabName_ = value, true;
  if (name == u"bindtabindex") {
    // A bad value keeps the old index and is logged by badValue, but still counts as handled, so
    // the builder does not also report an unknown attribute.
    if (auto v = attr::parseInt(value)) bindTabIndex_ = *v;
    else badValue(name, value);
    return true;
  }
  return Label::setAttribute(name, value);
}

bool Button::addChildControl(Control* child) {
  // Null, itself or any ancestor is refused, since that would make a parent cycle.
  if (!child || child == this || child->isAncestorOf(this)) return false;
  // Reparenting a QWidget hides it, so whether it should show is read first and restored with
  // show() below.
  const bool shown = child->isShownInLayout();
  child->setParent(this);
  if (manager() && child->manager() != manager()) child->setManager(manager());
  if (shown && isVisible()) child->show();
  content_.push_back(child);
  relayoutContent(false);
  return true;
}

void Button::relayoutContent(bool force) {
  for (const QPointer<Control>& c : std::as_const(content_)) {
    if (!c) continue;
    // Each content control fills the button minus its own padding unless it has a fixed skin width
    // or height: padding 4,4,4,4 on a 100x30 button gives 92x22, where scale leaves values
    // unchanged.
    const QRect r = rect().marginsRemoved(scale(c->padding()));
    c->setGeometry(r.left(), r.top(), c->skinWidth() > 0 ? scale(c->skinWidth()) : std::max(0, r.width()),
                   c->skinHeight() > 0 ? scale(c->skinHeight()) : std::max(0, r.height()));
    c->relayoutContent(force);
  }
}

QString Button::accessibleText() const {
  // Order of preference: explicit accessible name, own text, texts shown by the content joined by
  // spaces, tool tip, then the standard title-bar name for the control's name.
  if (!accessibleName().isEmpty()) return accessibleName();
  if (!text().isEmpty()) return text();
  QStringList shown;
  for (const QPointer<Control>& c : content_)
    if (c) collectShownTexts(*c, shown);
  if (!shown.isEmpty()) return shown.join(QLatin1Char(' '));
  if (!toolTip().isEmpty()) return toolTip();
  return standardButtonText(name());
}

void Button::resizeEvent(QResizeEvent* event) {
  Label::resizeEvent(event);
  relayoutContent(false);
}

bool Button::selectBoundTab() {
  // False when no tab layout is named, there is no manager, the name is no TabLayout, or
  // selectItem refuses the index.
  if (bindTabName_.isEmpty() || !manager()) return false;
  auto* tabs = qobject_cast<TabLayout*>(manager()->findControl(bindTabName_));
  return tabs && tabs->selectItem(bindTabIndex_);
}

bool Button::activate() {
  // The tab is selected before the click notification is sent, whatever that notification returns.
  selectBoundTab();
  return sendNotify(QString::fromLatin1(notify_type::kClick));
}

void Button::mousePressEvent(QMouseEvent* event) {
  // Other buttons are ignored, so the event can pass on to the parent.
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // pressInside_ marks a press that began here; moves and release act only on such a press.
  pushed_ = true;
  pressInside_ = true;
  update();
}

void Button::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !pressInside_) return;
  const bool inside = rect().contains(event->position().toPoint());
  // Dragging out releases the pushed look and dragging back restores it; a repaint happens only on
  // a change.
  if (inside != pushed_) {
    pushed_ = inside;
    update();
  }
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressInside_) {
    event->ignore();
    return;
  }
  pressInside_ = false;
  pushed_ = false;
  update();
  // A click counts only when released inside an enabled button, so dragging out and releasing
  // cancels it.
  if (rect().contains(event->position().toPoint()) && isEnabled()) activate();
}

void Button::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Auto-repeat is ignored, so holding a key activates once.
      if (!event->isAutoRepeat()) activate();
      return;
    default:
      Label::keyPressEvent(event);
  }
}

QString Button::statusImage() const {
  // Priority is disabled, then pushed, then hot, then normal; a state without an image falls
  // through to the next.
  if (!isEnabled() && !disabledImage_.isEmpty()) return disabledImage_;
  if (pushed_ && !pushedImage_.isEmpty()) return pushedImage_;
  if (isHot() && !hotImage_.isEmpty()) return hotImage_;
  return normalImage_;
}

void Button::paintStatusImage(QPainter& painter) {
  drawImage(painter, statusImage(), rect());
  // The fore image is drawn over the state image.
  drawImage(painter, foreImage_, rect());
}

QColor Button::currentTextColor() const {
  // The pushed text colour applies only while enabled.
  if (isEnabled() && pushed_ && pushedTextColor_.isValid()) return pushedTextColor_;
  return Label::currentTextColor();
}

QColor Button::currentBkColor() const {
  if (isEnabled()) {
    if (pushed_ && pushedBkColor_.isValid()) return pushedBkColor_;
    if (isHot() && hotBkColor_.isValid()) return hotBkColor_;
  }
  return Label::currentBkColor();
}

// --- Option --------------------------------------------------------------------------

Option::Option(QWidget* parent) : Button(parent) { setClassName(QStringLiteral("Option")); }

void Option::setGroup(const QString& group) {
  group_ = group;
  if (selected_) applySelected(true);  // the new group may hold a selected option already
}

// Sets the state and repaints; when selecting inside a group, it clears any other selected option
// of that group. Notifications are left to the callers.
void Option::applySelected(bool selected) {
  selected_ = selected;
  update();
  if (!selected) return;
  if (!group_.isEmpty()) {
    // The group spans the window: search from the top of the control tree.
    QWidget* top = this;
    // The manager's root is used when it contains this option; otherwise the search climbs while
    // the parent is still a Control.
    if (manager() && manager()->root() && manager()->root()->isAncestorOf(this)) {
      top = manager()->root();
    } else {
      while (qobject_cast<Control*>(top->parentWidget())) top = top->parentWidget();
    }
    for (Option* other : top->findChildren<Option*>()) {
      // The others are cleared through the field, not applySelected, so they send no notification
      // and select no tab.
      if (other != this && other->selected_ && other->group_ == group_) {
        other->selected_ = false;
        other->update();
      }
    }
  }
  // The bound tab follows every selection, including one from setSelected or the skin's selected
  // attribute.
  selectBoundTab();
}

void Option::setSelected(bool selected, bool notify) {
  // No change means no repaint and no notification.
  if (selected == selected_) return;
  applySelected(selected);
  if (notify) sendNotify(QString::fromLatin1(notify_type::kSelectChanged));
}

bool Option::activate() {
  // Without a group a click toggles; in a group it only selects, so clicking an already selected
  // option sends just the click. A refused selection notification suppresses the click.
  if (group_.isEmpty() || !selected_) {
    applySelected(group_.isEmpty() ? !selected_ : true);
    if (!sendNotify(QString::fromLatin1(notify_type::kSelectChanged))) return false;
  }
  return sendNotify(QString::fromLatin1(notify_type::kClick));
}

bool Option::setAttribute(const QString& name, const QString& value) {
  if (name == u"group") return setGroup(value), true;
  if (name == u"selected") {
    // A bad value keeps the current state and is logged.
    if (auto v = attr::parseBool(value)) setSelected(*v);
    else badValue(name, value);
    return true;
  }
  return Button::setAttribute(name, value);
}

QString Option::statusImage() const {
  // When selected and enabled, the selected-hot image wins while hot, then the selected image,
  // before Button's choice.
  if (selected_ && isEnabled()) {
    if (isHot() && !selectedHotImage_.isEmpty()) return selectedHotImage_;
    if (!selectedImage_.isEmpty()) return selectedImage_;
  }
  // A disabled, selected option keeps its selected image only when there is no disabled image.
  if (selected_ && !isEnabled() && !selectedImage_.isEmpty() && disabledImage_.isEmpty()) return selectedImage_;
  return Button::statusImage();
}

QColor Option::currentTextColor() const {
  if (selected_ && isEnabled() && selectedTextColor_.isValid()) return selectedTextColor_;
  return Button::currentTextColor();
}

QColor Option::currentBkColor() const {
  // Unlike the text colour, the selected background also applies while disabled.
  if (selected_ && selectedBkColor_.isValid()) return selectedBkColor_;
  return Button::currentBkColor();
}

// --- CheckBox ------------------------------------------------------------------------

CheckBox::CheckBox(QWidget* parent) : Option(parent) { setClassName(QStringLiteral("CheckBox")); }

bool CheckBox::setAttribute(const QString& name, const QString& value) {
  // Any group value is logged and refused, so a check box stays ungrouped and activate() always
  // toggles it.
  if (name == u"group") return badValue(name, value), true;  // check boxes toggle on their own
  return Option::setAttribute(name, value);
}

}  // namespace zarvix::ui
