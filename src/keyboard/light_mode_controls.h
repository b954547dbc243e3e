#pragma once

// What the lighting page offers for a mode: which parameters can be changed, which
// groups are shown, and what the two direction options mean. The table depends on the
// device's type code (the cable code; receiver codes are taken as their cable kind).

#include <cstdint>

namespace zarvix::keyboard {

inline constexpr int kTypeKeyboard = 1;
inline constexpr int kTypeMouse = 2;
inline constexpr int kTypeMousePad = 3;
inline constexpr int kTypeHeadset = 7;

struct LightModeControls {
  bool colourSource = false;  // "deng_7color_check"
  bool colour = false;        // "deng_color_layout"
  bool palette = false;       // "colorpallet_layout"
  bool brightness = false;    // "deng_light_layout"
  bool speed = false;         // "deng_speed_layout" enabled
  bool direction = false;     // "deng_fx_layout"
  bool colourArea = true;     // "light_color_layout" enabled
  bool speedShown = true;
  bool customGroupsShown = false;  // "lightcustom_layout"
  bool subModesShown = false;      // "light_combo_ZZCCmodeSelectLayout"
  bool musicStylesShown = false;   // "light_combo_AudiomodeSelectLayout"
  bool sameMode = false;           // "deng_same_mode", when the page allows it
  int colourTabPage = 0;           // "light_color_tablayout"
  // Language keys of the captions of "deng_FXL_check" (Fx 1) and "deng_FXR_check" (Fx 0).
  const char* firstDirection = "light_set_right_to_left_text";
  const char* secondDirection = "light_set_left_to_right_text";
};

// The cable code of a type code: 9 (keyboard receiver) -> 1, 6 (mouse receiver) -> 2.
int cableTypeCode(int typeCode);

LightModeControls lightModeControls(int typeCode, int mode);

}  // namespace zarvix::keyboard
