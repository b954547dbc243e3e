/*
 * Supplies the fixed default tray menu colours and turns a TrayMenuColours into a QMenu style
 * sheet.
 */
#include "shell/tray_menu_style.h"

namespace zarvix::shell {

TrayMenuColours skinListColours() {
  TrayMenuColours c;
  // rebuild starts from these values and then lets the skin menu override the background, border
  // and text.
  c.background = QColor(0x22, 0x25, 0x2D);
  c.border = QColor(0x2A, 0x2E, 0x37);
  c.text = QColor(0xE6, 0xE8, 0xEC);
  c.hotBackground = QColor(0x00, 0xC2, 0xFF);
  c.hotText = QColor(0x0B, 0x0D, 0x10);
  c.disabledText = QColor(0x5A, 0x60, 0x6A);
  return c;
}

QString trayMenuStyleSheet(const TrayMenuColours& colours) {
  // Colours are written as #AARRGGBB, which keeps alpha; the border colour (%2) also paints the
  // separators.
  auto css = [](const QColor& c) { return c.name(QColor::HexArgb); };
  // Item padding leaves room for the icon, as the skin menu's items do.
  return QStringLiteral("QMenu{background:%1;border:1px solid %2;padding:4px 0}"
                        "QMenu::item{color:%3;background:transparent;padding:6px 16px 6px 32px}"
                        "QMenu::item:selected{color:%4;background:%5}"
                        "QMenu::item:disabled{color:%6}"
                        "QMenu::icon{padding-left:8px}"
                        "QMenu::separator{height:1px;background:%2;margin:4px 8px}")
      .arg(css(colours.background), css(colours.border), css(colours.text), css(colours.hotText),
           css(colours.hotBackground), css(colours.disabledText));
}

}  // namespace zarvix::shell
