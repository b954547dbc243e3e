/*
 * Maps a device type code and a lighting mode number to the controls the lighting page enables for
 * that mode. lightModeControls first folds receiver codes into cable codes through cableTypeCode,
 * then picks one of three tables. The keyboard table starts from a default LightModeControls and
 * switches on the mode, setting flags through small helpers. The mouse table and the shared pad
 * and headset table each return a whole row of seven flags. An unlisted mode, or an unknown type,
 * yields the defaults: every flag off except colourArea and speedShown, with the right-to-left and
 * left-to-right captions.
 */
#include "keyboard/light_mode_controls.h"

namespace zarvix::keyboard {

namespace {

// The seven flags in the order fromRow reads them; the tables below fill them by position, so
// reordering the fields changes every row.
struct Row {
  bool wheel, colour, palette, brightness, speed, direction, sameMode;
};

// Only the seven row flags are set; colourArea, speedShown, the group flags, the tab page and the
// captions keep their defaults.
LightModeControls fromRow(const Row& r) {
  LightModeControls c;
  c.colourSource = r.wheel;
  c.colour = r.colour;
  c.palette = r.palette;
  c.brightness = r.brightness;
  c.speed = r.speed;
  c.direction = r.direction;
  c.sameMode = r.sameMode;
  return c;
}

// Turns on the colour, palette, brightness and speed controls and the wheel toggle; sameMode is
// left as it was.
void setAll(LightModeControls& c, bool direction) {
  c.colourSource = c.colour = c.palette = c.brightness = c.speed = true;
  c.direction = direction;
}

// Colour, palette and brightness are always on; only mode 20 passes false, which leaves the wheel
// toggle off.
void setColours(LightModeControls& c, bool source) {
  c.colourSource = source;
  c.colour = c.palette = c.brightness = true;
}

void captions(LightModeControls& c, const char* first, const char* second) {
  c.firstDirection = first;
  c.secondDirection = second;
}

LightModeControls keyboardControls(int mode) {
  LightModeControls c;
  switch (mode) {
    // For example, mode 3 gets the same controls as modes 1 and 2, plus the clockwise and
    // anticlockwise captions.
    case 1: case 2: setAll(c, true); break;
    case 3: case 24:
      setAll(c, true);
      captions(c, "light_set_clockwise_text", "light_set_anticlockwise_text");
      break;
    case 4:
      c.brightness = c.speed = true;
      c.colourArea = false;
      c.sameMode = true;
      break;
    case 5: case 23:
      setColours(c, true);
      c.speed = true;
      c.sameMode = true;
      break;
    case 6:
      setColours(c, true);
      c.sameMode = true;
      break;
    case 7: case 8: case 9: case 10: case 13: case 14: case 15: case 22: case 25:
      setColours(c, true);
      c.speed = true;
      break;
    case 11: case 26:
      c.brightness = c.speed = true;
      c.colourArea = false;
      break;
    case 12:
      setAll(c, true);
      captions(c, "light_set_down_to_up_text", "light_set_up_to_down_text");
      break;
    case 16: setColours(c, true); break;
    // Mode 17 shows the sub-mode selector in place of the speed control.
    case 17:
      c.brightness = true;
      c.colourArea = false;
      c.speedShown = false;
      c.subModesShown = true;
      break;
    case 18:
      // Direction is on here while speed stays off.
      c.brightness = c.direction = true;
      c.colourArea = false;
      captions(c, "light_set_outside_to_inside_text", "light_set_inside_to_outside_text");
      break;
    case 20:
      setColours(c, false);
      c.speedShown = false;
      c.customGroupsShown = true;
      break;
    case 21:
      setAll(c, true);
      captions(c, "light_set_up_to_down_text", "light_set_down_to_up_text");
      break;
    case 27: c.brightness = c.speed = true; break;
    case 28: c.sameMode = true; break;
    case 29:
      // The colour controls with the wheel, the direction and the music style selector; speed is
      // hidden and the colour tabs open on page 1.
      setColours(c, true);
      c.direction = true;
      c.speedShown = false;
      c.musicStylesShown = true;
      c.colourTabPage = 1;
      break;
    case 30:
      c.brightness = true;
      c.colourArea = false;
      break;
    default: break;
  }
  return c;
}

LightModeControls mouseControls(int mode) {
  switch (mode) {
    // For example, modes 0 and 5 enable every row flag except sameMode.
    case 0: case 5: return fromRow({true, true, true, true, true, true, false});
    case 1: return fromRow({false, false, false, true, true, false, true});
    case 2: case 4: case 6: return fromRow({true, true, true, true, true, false, true});
    case 3: return fromRow({false, true, true, true, false, false, true});
    case 7: case 8: return fromRow({false, false, false, true, true, false, false});
    case 9: return fromRow({false, false, false, false, false, false, true});
    default: return fromRow({false, false, false, false, false, false, false});
  }
}

LightModeControls padAndHeadsetControls(int mode) {
  switch (mode) {
    case 0: return fromRow({true, true, true, true, true, true, false});
    case 1: return fromRow({false, false, false, true, true, false, true});
    case 2: case 4: return fromRow({true, true, true, true, true, false, true});
    case 3: return fromRow({false, true, true, true, false, false, true});
    case 8: return fromRow({false, false, false, false, false, false, true});
    default: return fromRow({false, false, false, false, false, false, false});
  }
}

}  // namespace

// Codes 9 and 6 are folded into the keyboard and mouse codes; every other code, including the
// cable codes themselves, passes through unchanged.
int cableTypeCode(int typeCode) {
  switch (typeCode) {
    case 9: return kTypeKeyboard;
    case 6: return kTypeMouse;
    default: return typeCode;
  }
}

LightModeControls lightModeControls(int typeCode, int mode) {
  switch (cableTypeCode(typeCode)) {
    case kTypeKeyboard: return keyboardControls(mode);
    case kTypeMouse: return mouseControls(mode);
    case kTypeMousePad:
    case kTypeHeadset: return padAndHeadsetControls(mode);
    default: return {};
  }
}

}  // namespace zarvix::keyboard
