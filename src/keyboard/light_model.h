#pragma once

// The keyboard's lighting state and the rules of a change: a new value is normalised,
// stored in the profile's "LightInfo", the profile saved, and then the caller applies it
// to the engine and sends the settings block that change() returns. Custom colour
// groups live in the profile's "CustomLightMode".

#include "keyboard/keyboard_records.h"
#include "keyboard/light_engine.h"
#include "keyboard/light_mode_list.h"
#include "profile/keyboard_profile_data.h"

#include <optional>
#include <string_view>
#include <vector>

namespace zarvix::keyboard {

enum class LightParameter { Mode, Brightness, Speed, Direction, MultiColour, Red, Green, Blue, SubMode };

// What the caller does after a change, in this order: apply `settings` to the engine
// (ApplyLightSettings), then send `upload` with UploadSettings (profile 0); for a group
// change also upload `customColours` (UploadCustomColours).
struct LightChange {
  profile::LightInfo previous;
  profile::LightInfo current;
  bool saved = false;          // the profile document was written
  bool modeChanged = false;
  bool streamed = false;       // modes 29 and 30: the program streams the frames
  LightSettings settings;
  KeyboardSettings upload;
  std::optional<std::vector<profile::CustomLightColor>> customColours;
};

class KeyboardLightingModel {
 public:
  // The profile object must outlive the model; its section should be loaded.
  explicit KeyboardLightingModel(profile::CKeyboardProfiledata& profile);

  void setModeList(LightModeList list) { modes_ = std::move(list); }
  const LightModeList& modeList() const { return modes_; }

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
  // Mode 20's group: stored in the profile, sent in the block, its colours uploaded.
  LightChange selectCustomGroup(int group);
  // The keyboard's own block read on connect overrides the profile's record.
  LightChange takeDeviceSettings(const DecodedSettings& decoded);

  // ApplyLightSettings' input for the engine (mode 20's colours only in mode 20).
  LightSettings lightSettings();
  // UploadSettings' block content for a record.
  KeyboardSettings settingsFor(const profile::LightInfo& info);

  int customGroup() const { return group_; }
  // The current group's colours, one per key of the picture (missing ones created as 0).
  std::vector<profile::CustomLightColor> loadCustomGroup();
  // Every colour the fixed colour (on) or black; stored in the page's group, or in the
  // current group when the page has none, and saved. Returns the colours to send.
  std::vector<profile::CustomLightColor> resetCustomColours(bool on, std::optional<int> pageGroup);
  // One key's custom colour, stored in the current group and saved. Out-of-range keys
  // change nothing. Returns the group's colours to send.
  std::vector<profile::CustomLightColor> setCustomColour(int key, std::uint8_t red, std::uint8_t green,
                                                        std::uint8_t blue);

 private:
  LightChange commit(const profile::LightInfo& next);

  profile::CKeyboardProfiledata& profile_;
  LightModeList modes_;
  profile::LightInfo info_;
  int group_ = 0;
};

}  // namespace zarvix::keyboard
