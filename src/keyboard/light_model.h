#pragma once

// The keyboard's lighting state and the rules of a change: a new value is normalised,
// stored in the profile's "LightInfo" and the profile saved; the caller then applies it
// and has the device send it. Custom colour groups live in the profile's
// "CustomLightMode"; the current group is the record's "CustomGroup".

#include "keyboard/light_engine.h"
#include "profile/keyboard_profile_data.h"

#include <optional>
#include <string_view>
#include <vector>

namespace zarvix::keyboard {

enum class LightParameter { Mode, Brightness, Speed, Direction, MultiColour, Red, Green, Blue, SubMode };

// What the caller does after a change, in this order: apply `settings` to the engine
// (ApplyLightSettings), then have the device send the settings block (profile 0) and,
// for a group change, the group's colours (`customColours`).
struct LightChange {
  profile::LightInfo previous;
  profile::LightInfo current;
  bool saved = false;          // the profile document was written
  bool modeChanged = false;
  bool streamed = false;       // modes 29 and 30: the program streams the frames
  LightSettings settings;
  std::optional<std::vector<profile::CustomLightColor>> customColours;
};

class KeyboardLightingModel {
 public:
  // The profile object must outlive the model; its section should be loaded.
  explicit KeyboardLightingModel(profile::CKeyboardProfiledata& profile);

  // The device's lighting record (GetLightInfo); SetLightInfo stores it in the profile.
  const profile::LightInfo& lightInfo() const { return info_; }
  void setLightInfo(const profile::LightInfo& info);
  // Takes "LightInfo" of the (re)loaded profile.
  void reloadFromProfile();

  // One parameter from the page; the value is normalised first (levels 0..4, flags 0/1,
  // colour components 0..255).
  LightChange change(LightParameter parameter, int value);
  // Palette or preset colour: the fixed colour, colour wheel off.
  LightChange changeColour(int red, int green, int blue);
  // A colour edit's text: the number clamped to 0..255, anything else 0.
  static int colourFromText(std::string_view text);
  // Mode 20's group: stored in the profile ("CustomLightModeGroupIndex" and the record),
  // sent in the block, its colours uploaded.
  LightChange selectCustomGroup(int group);

  // ApplyLightSettings' input for the engine (mode 20's colours only in mode 20).
  LightSettings lightSettings();

  int customGroup() const { return info_.customGroup; }
  // The current group's colours from the profile, one per key of the picture (missing
  // ones created as 0).
  std::vector<profile::CustomLightColor> loadCustomGroup();
  // Every colour the fixed colour (on) or black; stored in the page's group, or in the
  // current group when the page has none, and saved. Returns the colours to send.
  std::vector<profile::CustomLightColor> resetCustomColours(bool on, std::optional<int> pageGroup);
  // One key's custom colour in the current group's colours. Stored in the profile and
  // saved when `store`; otherwise it lives only until the group is loaded again.
  // Out-of-range keys change nothing. Returns the group's colours.
  std::vector<profile::CustomLightColor> setCustomColour(int key, std::uint8_t red, std::uint8_t green,
                                                        std::uint8_t blue, bool store);

 private:
  LightChange commit(const profile::LightInfo& next);

  profile::CKeyboardProfiledata& profile_;
  profile::LightInfo info_;
  // The current group's colours as last loaded, with the key colours not stored since.
  std::optional<std::vector<profile::CustomLightColor>> colours_;
};

}  // namespace zarvix::keyboard
