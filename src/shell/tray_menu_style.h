#pragma once

// The colours of the tray menu and the style sheet that paints a QMenu with them.

#include <QColor>
#include <QString>

namespace zarvix::shell {

struct TrayMenuColours {
  QColor background;
  QColor border;
  QColor text;
  QColor hotBackground;
  QColor hotText;
  QColor disabledText;
};

// The skin's drop-down lists: the one place where the skin draws a list of choices
// over the window, so the desktop's menu looks like them.
TrayMenuColours skinListColours();

QString trayMenuStyleSheet(const TrayMenuColours& colours);

}  // namespace zarvix::shell
