/*
 * Gives Qt's accessibility layer interfaces for the program's own widgets. installAccessibility
 * registers createInterface once, and Qt then asks it for each object. A Control gets a
 * ControlAccessible, which reads name, value, description and state from the control at each
 * query. Menus and WindowBase windows get a plain QAccessibleWidget with a fixed role.
 * accessibleRoleOf chooses the role, and for controls controlRole tries specific classes before
 * general ones.
 */
#include "ui/accessibility.h"

#include "ui/button.h"
#include "ui/color_palette.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/edit.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/resource_manager.h"
#include "ui/slider.h"
#include "ui/window_base.h"

#include <QAccessibleWidget>

namespace zarvix::ui {

namespace {

// Reads the control on every question, so names and states follow language switches
// and the program's changes without being copied anywhere.
class ControlAccessible : public QAccessibleWidget {
 public:
  // The role is fixed here, so an Option keeps the role that its group had when the interface was
  // made.
  explicit ControlAccessible(Control* control) : QAccessibleWidget(control, accessibleRoleOf(control)) {}

  QString text(QAccessible::Text t) const override {
    const Control* c = control();
    // Once the widget is destroyed, object() is null and the cast yields null, so every text is
    // empty.
    if (!c) return {};
    switch (t) {
      case QAccessible::Name:
        return c->accessibleText();
      case QAccessible::Value:
        return value(*c);
      case QAccessible::Description: {
        // The tool tip often is the name already: no need to announce it twice.
        const QString description = QAccessibleWidget::text(t);
        // With the tool tip "Close" and the accessible text "Close", the description is empty.
        return description == c->accessibleText() ? QString() : description;
      }
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const Control* c = control();
    // The first class that matches decides, so a control of more than one of these classes gets
    // only the first one's states.
    if (const auto* option = qobject_cast<const Option*>(c)) {
      s.checkable = true;
      s.checked = option->isSelected();
    } else if (const auto* button = qobject_cast<const Button*>(c)) {
      s.pressed = button->isPushed();
    } else if (const auto* item = qobject_cast<const ListLabelElement*>(c)) {
      s.selectable = true;
      s.selected = item->isSelected();
    } else if (const auto* edit = qobject_cast<const Edit*>(c)) {
      s.editable = !edit->isReadOnly();
      // editable and readOnly are always set as opposites.
      s.readOnly = edit->isReadOnly();
    }
    return s;
  }

 private:
  const Control* control() const { return qobject_cast<const Control*>(object()); }

  static QString value(const Control& c) {
    // A progress control reports its value as a decimal number. A palette reports its colour's
    // name, by default "#rrggbb".
    if (const auto* progress = qobject_cast<const Progress*>(&c)) return QString::number(progress->value());
    if (const auto* palette = qobject_cast<const ColorPalette*>(&c)) return palette->color().name();
    // Edits and combos report their text. Every other control has no value.
    if (qobject_cast<const Edit*>(&c) || qobject_cast<const Combo*>(&c)) return c.text();
    return {};
  }
};

QAccessibleInterface* createInterface(const QString& className, QObject* object) {
  (void)className;  // the first call for any class of ours answers; Qt asks most derived first
  // Controls are matched first, so the Menu and WindowBase cases serve only objects that are not
  // Controls. Returning null leaves the object to Qt's own interfaces.
  if (auto* control = qobject_cast<Control*>(object)) return new ControlAccessible(control);
  if (auto* menu = qobject_cast<Menu*>(object)) return new QAccessibleWidget(menu, QAccessible::PopupMenu);
  // Keeps the window title as its name.
  if (auto* window = qobject_cast<WindowBase*>(object)) return new QAccessibleWidget(window, QAccessible::Window);
  return nullptr;
}

// Each test returns on its first match, so a class must be tested before any class it derives
// from, or it is never reached.
QAccessible::Role controlRole(const Control& c) {
  if (qobject_cast<const CheckBox*>(&c)) return QAccessible::CheckBox;
  // An option without a group toggles like a check box.
  if (const auto* option = qobject_cast<const Option*>(&c))
    return option->group().isEmpty() ? QAccessible::CheckBox : QAccessible::RadioButton;
  if (qobject_cast<const Button*>(&c)) return QAccessible::PushButton;
  if (qobject_cast<const MenuElement*>(&c)) return QAccessible::MenuItem;
  if (qobject_cast<const ListLabelElement*>(&c)) return QAccessible::ListItem;
  if (qobject_cast<const Slider*>(&c)) return QAccessible::Slider;
  if (qobject_cast<const Progress*>(&c)) return QAccessible::ProgressBar;
  if (qobject_cast<const Label*>(&c)) return QAccessible::StaticText;
  if (qobject_cast<const Edit*>(&c)) return QAccessible::EditableText;
  if (qobject_cast<const Combo*>(&c)) return QAccessible::ComboBox;
  if (qobject_cast<const ColorPalette*>(&c)) return QAccessible::ColorChooser;
  if (qobject_cast<const List*>(&c)) return QAccessible::List;
  if (qobject_cast<const Container*>(&c)) return QAccessible::Pane;
  // A bare control shows a picture or only keeps space.
  return c.bkImage().isEmpty() ? QAccessible::Pane : QAccessible::Graphic;
}

}  // namespace

void installAccessibility() {
  // A static local is initialised once, even with concurrent callers, so the factory is installed
  // a single time however often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(&createInterface);
    return true;
  }();
  (void)installed;
}

QAccessible::Role accessibleRoleOf(const QObject* object) {
  if (const auto* control = qobject_cast<const Control*>(object)) return controlRole(*control);
  if (qobject_cast<const Menu*>(object)) return QAccessible::PopupMenu;
  if (qobject_cast<const WindowBase*>(object)) return QAccessible::Window;
  // Any other object gets NoRole.
  return QAccessible::NoRole;
}

// Looks up controlName in a fixed table and returns the ResourceManager text for its key. The text
// is read at each call, so the current language applies. A name not in the table gives an empty
// string.
QString standardButtonText(const QString& controlName) {
  static const struct {
    const char16_t* control;
    const char16_t* textKey;
  } kButtons[] = {
      {u"closebtn", u"tip_close"},
      {u"minbtn", u"tip_min"},
      {u"maxbtn", u"tip_max"},
      {u"restorebtn", u"tip_restore"},
  };
  // The comparison is exact and case-sensitive.
  for (const auto& button : kButtons)
    if (controlName == QStringView(button.control))
      return ResourceManager::instance().text(QString::fromUtf16(button.textKey));
  return {};
}

}  // namespace zarvix::ui
