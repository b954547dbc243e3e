/*
 * Turns a macro event into how its action row looks: the styles of the name and action labels, the
 * language key for the name and any literal action text; it also turns each style name into the
 * attributes the page applies.
 */
#include "pages/macro_page_rows.h"

#include "keyboard/key_name_table.h"
#include "macro/mouse_event_table.h"

#include <optional>

namespace zarvix::pages {

MacroRowLook macroRowLook(const macro::MacroEvent& event) {
  MacroRowLook look;
  look.nameStyle = "macro_label_text_style";
  // Defaults: plain name style and a down or up action style; the cases below refine them.
  look.actionStyle = event.down ? "macro_label_down_style" : "macro_label_up_style";
  const auto mouseKey = [](std::optional<std::size_t> row) {
    return row ? std::string(macro::mouseEventTable()[*row].textKey) : std::string();
  };
  switch (event.type) {
    case macro::kKeyEvent:
      look.nameStyle = "macro_label_keyboard_style";
      // Only codes 1 to 255 are looked up, as a key usage here and a modifier bit below; others
      // leave the name empty.
      if (event.button > 0 && event.button <= 255)
        look.nameKey = keyboard::languageKeyOfRow(keyboard::keyboardRowOfUsage(uint8_t(event.button)));
      break;
    case macro::kModifierKeyEvent:
      look.nameStyle = "macro_label_keyboard_style";
      if (event.button > 0 && event.button <= 255)
        look.nameKey = keyboard::languageKeyOfRow(keyboard::modifierRowOfBit(uint8_t(event.button)));
      break;
    case macro::kMouseButtonEvent:
      look.nameStyle = "macro_label_mouse_style";
      look.nameKey = mouseKey(macro::mouseButtonRow(event.button, event.down));
      break;
    case macro::kHorizontalMoveEvent:
    case macro::kVerticalMoveEvent:
      look.nameStyle = "macro_label_mouse_style";
      look.nameKey = mouseKey(macro::mouseMoveRow(event.type, event.down));
      look.actionStyle = "macro_label_text_style";
      // Moves show their distance as the action text, e.g. a button value of 10 shows "10", in
      // plain text style.
      look.actionText = std::to_string(event.button);
      break;
    case 2:
    case 3:
      look.nameStyle = "macro_label_mouse_style";
      break;
    default:
      break;
  }
  return look;
}

std::vector<StyleAttribute> macroRowStyle(const std::string& style) {
  // Any style not named below keeps this colour; every style is left aligned.
  const char* colour = "#FFE6E8EC";
  if (style == "macro_label_keyboard_style") colour = "#FF00C2FF";
  else if (style == "macro_label_mouse_style") colour = "#FFFFB547";
  else if (style == "macro_label_down_style") colour = "#FF6BD66B";
  else if (style == "macro_label_up_style") colour = "#FFFF6B6B";
  return {{"textcolor", colour}, {"align", "left"}};
}

}  // namespace zarvix::pages
