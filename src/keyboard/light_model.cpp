/*
 * Holds the keyboard's current LightInfo and turns page edits into profile writes. Each edit
 * copies info_, normalises one value and passes the copy to commit. commit stores it through
 * setLightInfo, saves the profile and packs the old and new records, plus the engine settings,
 * into a LightChange. The current group's custom colours are cached in colours_. The cache is
 * filled on demand and dropped when the group changes or the profile is reloaded, so
 * setCustomColour can edit keys without storing them.
 */
#include "keyboard/light_model.h"

#include "keyboard/keyboard_records.h"
#include "lighting/effect_tables.h"

#include <algorithm>
#include <charconv>

namespace zarvix::keyboard {

namespace {

// Clamps to a byte; for example, 300 becomes 255 and -5 becomes 0.
std::uint8_t byteOf(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }
std::uint8_t levelOf(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, int(kMaxLevel))); }
// Any nonzero value counts as 1.
std::uint8_t flagOf(int value) { return value != 0 ? 1 : 0; }

bool isStreamed(int mode) { return mode == kMusicMode || mode == kExternalColourMode; }

}  // namespace

KeyboardLightingModel::KeyboardLightingModel(profile::CKeyboardProfiledata& profile) : profile_(profile) {
  reloadFromProfile();
}

void KeyboardLightingModel::reloadFromProfile() {
  // Only a reloaded record is clamped; setLightInfo stores whatever it is given.
  info_ = clampedLightInfo(profile_.ReadLightInfo());
  colours_.reset();
}

void KeyboardLightingModel::setLightInfo(const profile::LightInfo& info) {
  // The comparison has to run before info_ is overwritten; afterwards the two groups would always
  // match, and the cache would keep the old group's colours.
  if (info.customGroup != info_.customGroup) colours_.reset();
  info_ = info;
  profile_.WriteLightInfo(info_);
}

// Only spaces are trimmed; a tab or any other character is left in the text and makes the parse
// fail.
int KeyboardLightingModel::colourFromText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  long long value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for long long gives 255, or 0 when it is negative.
  if (err == std::errc::result_out_of_range) return text.starts_with('-') ? 0 : 255;
  // Empty text, a leading '+' or trailing characters such as "12a" give 0.
  if (err != std::errc() || end != text.data() + text.size()) return 0;
  // For example, "300" becomes 255 and "-7" becomes 0.
  return static_cast<int>(std::clamp<long long>(value, 0, 255));
}

LightChange KeyboardLightingModel::change(LightParameter parameter, int value) {
  profile::LightInfo next = info_;
  switch (parameter) {
    case LightParameter::Mode: next.selectItem = byteOf(value); break;
    case LightParameter::Brightness: next.light = levelOf(value); break;
    case LightParameter::Speed: next.speed = levelOf(value); break;
    case LightParameter::Direction: next.fx = flagOf(value); break;
    case LightParameter::MultiColour: next.multiColor = flagOf(value); break;
    // Setting any colour component switches the colour wheel off.
    case LightParameter::Red: next.red = byteOf(value); next.multiColor = 0; break;
    case LightParameter::Green: next.green = byteOf(value); next.multiColor = 0; break;
    case LightParameter::Blue: next.blue = byteOf(value); next.multiColor = 0; break;
    case LightParameter::SubMode: next.zzccLedMode = byteOf(value); break;
  }
  return commit(next);
}

LightChange KeyboardLightingModel::changeColour(int red, int green, int blue) {
  profile::LightInfo next = info_;
  next.red = byteOf(red);
  next.green = byteOf(green);
  next.blue = byteOf(blue);
  next.multiColor = 0;
  return commit(next);
}

LightChange KeyboardLightingModel::selectCustomGroup(int group) {
  const std::uint8_t chosen = byteOf(group);
  profile_.WriteCustomLightGroup(chosen);
  profile::LightInfo next = info_;
  next.customGroup = chosen;
  LightChange out = commit(next);
  // selectCustomGroup is the only change that fills customColours, with the newly chosen group's
  // colours.
  out.customColours = loadCustomGroup();
  return out;
}

// previous is captured before setLightInfo, so modeChanged compares the old and new modes. The
// settings are built from the already updated info_.
LightChange KeyboardLightingModel::commit(const profile::LightInfo& next) {
  LightChange out;
  out.previous = info_;
  setLightInfo(next);
  out.current = info_;
  out.saved = profile_.Save();
  out.modeChanged = out.previous.selectItem != out.current.selectItem;
  out.streamed = isStreamed(out.current.selectItem);
  out.settings = lightSettings();
  return out;
}

LightSettings KeyboardLightingModel::lightSettings() {
  LightSettings s;
  s.info = info_;
  s.audio = profile_.ReadAudioLightInfo();
  // In mode 20 this reloads the group from the profile, which also replaces colours_ and drops any
  // key colours that were not stored.
  if (info_.selectItem == kCustomColourMode) s.customColours = loadCustomGroup();
  s.keyEffects = profile_.ReadLightList();
  s.sequence = profile_.ReadLightEffect();
  return s;
}

std::vector<profile::CustomLightColor> KeyboardLightingModel::loadCustomGroup() {
  colours_ = profile_.ReadCustomLightColors(customGroup(), lighting::kKeyColourCount);
  return *colours_;
}

std::vector<profile::CustomLightColor> KeyboardLightingModel::resetCustomColours(bool on,
                                                                                std::optional<int> pageGroup) {
  // The fill's fourth field is never copied, so each key keeps its own value there; only red,
  // green and blue are reset.
  const profile::CustomLightColor fill = on ? profile::CustomLightColor{info_.red, info_.green, info_.blue, 0}
                                            : profile::CustomLightColor{};
  std::vector<profile::CustomLightColor> colours = loadCustomGroup();
  for (auto& c : colours) {
    c.red = fill.red;
    c.green = fill.green;
    c.blue = fill.blue;
  }
  // Without a group chosen on the page the colours still belong to the current one.
  const int group = pageGroup ? std::clamp(*pageGroup, 0, profile::kMaxCustomGroups - 1) : customGroup();
  profile_.WriteCustomLightColors(colours, group);
  profile_.Save();
  colours_ = colours;
  return colours;
}

std::vector<profile::CustomLightColor> KeyboardLightingModel::setCustomColour(int key, std::uint8_t red,
                                                                             std::uint8_t green, std::uint8_t blue,
                                                                             bool store) {
  // The group is loaded only when nothing is cached yet, so earlier unstored edits survive.
  if (!colours_) loadCustomGroup();
  std::vector<profile::CustomLightColor>& colours = *colours_;
  // An out-of-range key returns the cached colours unchanged.
  if (key < 0 || std::size_t(key) >= colours.size()) return colours;
  auto& c = colours[std::size_t(key)];
  c.red = red;
  c.green = green;
  c.blue = blue;
  // Without store the edit lives only in colours_, until the next loadCustomGroup, such as a group
  // change or lightSettings in mode 20.
  if (store) {
    profile_.WriteCustomLightColors(colours, customGroup());
    profile_.Save();
  }
  return colours;
}

}  // namespace zarvix::keyboard
