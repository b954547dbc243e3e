/*
 * Wraps a QComboBox child that shows the texts and the drop-down list, while this control draws
 * the skin images behind it. elements_ holds hidden ListLabelElement children, one per combo entry
 * at the same index, and current_ mirrors the combo box's current index. Every change made to the
 * QComboBox from here is made under a QSignalBlocker, so only user picks reach userPicked.
 * Selection moves through selectItem, which marks the elements and notifies only when asked.
 * refreshStyle rebuilds the style sheet from the item colours, falling back to the palette.
 */
#include "ui/combo.h"

#include "ui/attributes.h"
#include "ui/list.h"
#include "ui/notify.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>

namespace zarvix::ui {

Combo::Combo(QWidget* parent) : Control(parent), combo_(new QComboBox(this)) {
  setClassName(QStringLiteral("Combo"));
  // The inner combo box takes the keyboard focus, so keys reach it rather than this control.
  setFocusProxy(combo_);
  // activated() comes from the user only (mouse pick or keyboard), never from setCurrentIndex().
  connect(combo_, &QComboBox::activated, this, [this](int index) { userPicked(index); });
  refreshStyle();
}

Combo::~Combo() {
  // The elements die with QWidget's destructor, after this object's members.
  for (ListLabelElement* e : std::as_const(elements_)) disconnect(e, nullptr, this, nullptr);
  elements_.clear();
}

ListLabelElement* Combo::itemAt(int index) const {
  return index >= 0 && index < elements_.size() ? elements_[index] : nullptr;
}

int Combo::indexOf(const ListLabelElement* element) const {
  // Returns -1 for an element that is not an item.
  return int(elements_.indexOf(const_cast<ListLabelElement*>(element)));
}

int Combo::addItem(const QString& textOrKey, const QString& userData) {
  auto* element = new ListLabelElement();
  element->setText(textOrKey);
  element->setUserData(userData);
  addElement(element);
  // A fresh element is never null or already listed, so addElement appends it and the last index
  // is the new item's index.
  return count() - 1;
}

bool Combo::addElement(ListLabelElement* element) {
  if (!element || elements_.contains(element)) return false;
  element->setParent(this);
  element->hide();  // the drop-down shows the texts; the element keeps text, key and user data
  element->setManager(manager());
  elements_.push_back(element);
  connect(element, &QObject::destroyed, this, &Combo::elementDestroyed);
  // Blocks the combo box's signals while it is edited, so adding an item never looks like a user
  // pick.
  const QSignalBlocker block(combo_);
  combo_->addItem(element->text());
  // The new element becomes current when it arrives marked selected, or when nothing is selected
  // yet; for example, the first item added moves current_ from -1 to 0. The flag is cleared first
  // so that the element is marked again through selectItem, which also unmarks the previous
  // current item.
  if (element->isSelected() || current_ < 0) {
    element->selected_ = false;
    selectItem(count() - 1);
  } else {
    // Keeps the box showing current_ after the insertion.
    combo_->setCurrentIndex(current_);
  }
  return true;
}

bool Combo::addChildControl(Control* child) {
  auto* element = qobject_cast<ListLabelElement*>(child);
  return element && addElement(element);
}

bool Combo::removeAt(int index) {
  ListLabelElement* element = itemAt(index);
  if (!element) return false;
  // Disconnected first, so the later deletion does not run elementDestroyed for an entry already
  // taken out.
  disconnect(element, &QObject::destroyed, this, &Combo::elementDestroyed);
  elements_.removeAt(index);
  {
    const QSignalBlocker block(combo_);
    combo_->removeItem(index);
  }
  // Removing the current item leaves the one that moved into its index as current, or the new last
  // item. For example, removing current index 2 of 3 selects 1. Removing an item before the
  // current one shifts current_ down. No notification is raised.
  if (index == current_) current_ = -1;
  else if (index < current_) --current_;
  if (current_ < 0 && count() > 0) selectItem(std::min(index, count() - 1));
  element->deleteLater();
  update();
  return true;
}

void Combo::removeAll() {
  while (count() > 0) removeAt(count() - 1);
}

void Combo::elementDestroyed(QObject* element) {
  const int index = int(elements_.indexOf(static_cast<ListLabelElement*>(element)));
  if (index < 0) return;
  elements_.removeAt(index);
  const QSignalBlocker block(combo_);
  combo_->removeItem(index);
  // When the current element dies, the element that takes its index, or the last one, becomes
  // current_; with no items left this is -1.
  if (index == current_) current_ = std::min(index, count() - 1);
  else if (index < current_) --current_;
  combo_->setCurrentIndex(current_);
}

bool Combo::selectItem(int index, bool notify) {
  // An index of -1 is accepted and clears the selection. Any index beyond the list fails without
  // changing anything.
  if (index < -1 || index >= count()) return false;
  const int old = current_;
  if (index != old) {
    if (ListLabelElement* e = itemAt(old)) e->markSelected(false);
    current_ = index;
    if (ListLabelElement* e = itemAt(index)) e->markSelected(true);
    const QSignalBlocker block(combo_);
    combo_->setCurrentIndex(index);
    update();
  }
  if (notify && index != old)
    return sendNotify(QString::fromLatin1(notify_type::kItemSelect), quintptr(std::max(index, 0)), old);
  return true;
}

void Combo::userPicked(int index) {
  // activated also fires when the user picks the item that is already current; that case sends
  // nothing.
  if (index == current_) return;
  const int old = current_;
  // selectItem is called without notify and the notification is sent here, so a user pick notifies
  // exactly once.
  selectItem(index);
  sendNotify(QString::fromLatin1(notify_type::kItemSelect), quintptr(std::max(index, 0)), old);
}

QString Combo::text() const {
  const ListLabelElement* e = itemAt(current_);
  return e ? e->text() : QString();
}

void Combo::elementTextChanged(ListLabelElement* element) {
  const int index = indexOf(element);
  // Called by ListLabelElement to keep the drop-down's text in step. Does nothing for an element
  // that is not an item.
  if (index >= 0) combo_->setItemText(index, element->text());
}

bool Combo::setAttribute(const QString& name, const QString& value) {
  static const ImageAttribute<Combo> kImages[] = {
      {u"normalimage", &Combo::normalImage_},
      {u"hotimage", &Combo::hotImage_},
      {u"pushedimage", &Combo::pushedImage_},
      {u"disabledimage", &Combo::disabledImage_},
  };
  // Images only need a repaint, while colours and text settings rebuild the style sheet.
  if (setImageAttribute(*this, kImages, name, value)) {
    update();
    return true;
  }
  static const ColorAttribute<Combo> kColors[] = {
      {u"itembkcolor", &Combo::itemBkColor_},
      {u"itemtextcolor", &Combo::itemTextColor_},
      {u"itemhotbkcolor", &Combo::itemHotBkColor_},
      {u"itemhottextcolor", &Combo::itemHotTextColor_},
  };
  if (setColorAttribute(*this, kColors, name, value)) {
    refreshStyle();
    return true;
  }
  if (name == u"textcolor" || name == u"font" || name == u"textpadding" || name == u"bkcolor") {
    // The base class stores the value first, then the sheet is rebuilt from it; the return value
    // is the base class's verdict.
    const bool known = Control::setAttribute(name, value);
    refreshStyle();
    return known;
  }
  return Control::setAttribute(name, value);
}

void Combo::refreshStyle() {
  auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
  const QColor text = textColor().isValid() ? textColor() : palette().color(QPalette::WindowText);
  // The list background falls back to the control's background only when that colour is fully
  // opaque; otherwise it uses the palette's base colour.
  const QColor itemBk = itemBkColor_.isValid() ? itemBkColor_
                        : bkColor().isValid() && bkColor().alpha() == 255 ? bkColor()
                                                                           : palette().color(QPalette::Base);
  const QColor itemText = itemTextColor_.isValid() ? itemTextColor_ : text;
  const QColor hotBk = itemHotBkColor_.isValid() ? itemHotBkColor_ : palette().color(QPalette::Highlight);
  const QColor hotText = itemHotTextColor_.isValid() ? itemHotTextColor_ : itemText;
  // The skin draws the box and its arrow; the combo box only shows the text and the list.
  const QString sheet = QStringLiteral("QComboBox{background:transparent;border:none;padding:0;color:%1}"
                                       "QComboBox::drop-down{border:none;width:0}"
                                       "QComboBox::down-arrow{image:none}"
                                       "QComboBox QAbstractItemView{background:%2;color:%3;"
                                       "selection-background-color:%4;selection-color:%5;outline:0}")
                            .arg(css(text), css(itemBk), css(itemText), css(hotBk), css(hotText));
  if (sheet != styleSheet_) {  // polishing is not free; builds set several attributes in a row
    styleSheet_ = sheet;
    combo_->setStyleSheet(sheet);
  }
  combo_->setFont(textFont());
  combo_->view()->setFont(textFont());
  // The inner box covers only textRect, so the skin's border and arrow area stay drawn by this
  // control.
  combo_->setGeometry(textRect());
  update();
}

void Combo::resizeEvent(QResizeEvent* event) {
  Control::resizeEvent(event);
  combo_->setGeometry(textRect());
}

void Combo::paintStatusImage(QPainter& painter) {
  QString image = normalImage_;
  if (!isEnabled() && !disabledImage_.isEmpty()) image = disabledImage_;
  else if (combo_->view()->isVisible() && !pushedImage_.isEmpty()) image = pushedImage_;
  else if (isHot() && !hotImage_.isEmpty()) image = hotImage_;
  drawImage(painter, image, rect());
}

QString Combo::accessibleText() const {
  return accessibleName().isEmpty() ? toolTip() : accessibleName();
}

void Combo::accessibleTextChanged() {
  Control::accessibleTextChanged();
  if (combo_) combo_->setAccessibleName(accessibleText());
}

}  // namespace zarvix::ui
