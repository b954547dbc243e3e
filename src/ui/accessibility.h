#pragma once

// Skin controls draw themselves, so Qt cannot tell screen readers and UI automation what
// they are. The interfaces installed here give each control its role (push button,
// static text, slider, ...) and the name it announces (Control::accessibleText()).

#include <QAccessible>
#include <QString>

class QObject;

namespace zarvix::ui {

// Installs the interface factory; controls call it when they are made, so it is in place
// before anything asks. Calling it again does nothing.
void installAccessibility();

// The role a skin control or menu is announced with; NoRole for other objects.
QAccessible::Role accessibleRoleOf(const QObject* object);

// The announced name of a standard title-bar button (close, minimise, maximise, restore)
// by its skin name, in the current language; empty for any other name.
QString standardButtonText(const QString& controlName);

}  // namespace zarvix::ui
