#pragma once

// The look of one event row of the macro page: the language key of its name, its styles
// and the action label's text.

#include "macro/macro_event.h"

#include <string>
#include <vector>

namespace zarvix::pages {

struct MacroRowLook {
  std::string nameKey;     // "" when the event has no name
  std::string nameStyle;   // macro_label_keyboard_style / _mouse_style / _text_style
  std::string actionStyle;
  std::string actionText;  // "" or the distance of a move
};

MacroRowLook macroRowLook(const macro::MacroEvent& event);

// The skin attributes a row style stands for: the toolkit has no named styles, so the
// row sets them itself.
struct StyleAttribute {
  const char* name;
  const char* value;
};
std::vector<StyleAttribute> macroRowStyle(const std::string& style);

}  // namespace zarvix::pages
