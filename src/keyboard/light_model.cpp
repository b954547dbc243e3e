#include "keyboard/light_model.h"

#include "lighting/effect_tables.h"

#include <algorithm>
#include <charconv>

namespace zarvix::keyboard {

namespace {

std::uint8_t byteOf(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }
std::uint8_t levelOf(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, int(kMaxLevel))); }
std::uint8_t flagOf(int value) { return value != 0 ? 1 : 0; }

bool isStreamed(int mode) { return mode == kMusicMode || mode == kExternalColourMode; }

}  // namespace

KeyboardLightingModel::KeyboardLightingModel(profile::CKeyboardProfiledata& profile) : profile_(profile) {
  reloadFromProfile();
}

void KeyboardLightingModel::reloadFromProfile() {
  info_ = clampedLightInfo(profile_.ReadLightInfo());
  group_ = std::clamp(profile_.ReadCustomLightGroup(), 0, profile::kMaxCustomGroups - 1);
}

void KeyboardLightingModel::setLightInfo(const profile::LightInfo& info) {
  info_ = info;
  profile_.WriteLightInfo(info_);
}

int KeyboardLightingModel::colourFromText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  long long value = 0;
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (err == std::errc::result_out_of_range) return text.starts_with('-') ? 0 : 255;
  if (err != std::errc() || end != text.data() + text.size()) return 0;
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
  group_ = std::clamp(group, 0, profile::kMaxCustomGroups - 1);
  profile_.WriteCustomLightGroup(group_);
  profile::LightInfo next = info_;
  next.customGroup = static_cast<std::uint8_t>(group_);
  LightChange out = commit(next);
  out.customColours = loadCustomGroup();
  return out;
}

LightChange KeyboardLightingModel::takeDeviceSettings(const DecodedSettings& d) {
  profile::LightInfo next = info_;
  next.selectItem = modes_.modeFor(d.modeCode, info_.selectItem);
  next.light = levelOf(d.brightness);
  next.speed = levelOf(d.speed);
  next.fx = d.direction;
  next.multiColor = d.multiColour;
  next.red = d.red;
  next.green = d.green;
  next.blue = d.blue;
  next.zzccLedMode = d.secondMode;
  next.customGroup = d.customGroup;
  group_ = d.customGroup;
  return commit(next);
}

LightChange KeyboardLightingModel::commit(const profile::LightInfo& next) {
  LightChange out;
  out.previous = info_;
  setLightInfo(next);
  out.current = info_;
  out.saved = profile_.Save();
  out.modeChanged = out.previous.selectItem != out.current.selectItem;
  out.streamed = isStreamed(out.current.selectItem);
  out.settings = lightSettings();
  out.upload = settingsFor(out.current);
  return out;
}

LightSettings KeyboardLightingModel::lightSettings() {
  LightSettings s;
  s.info = info_;
  s.audio = profile_.ReadAudioLightInfo();
  if (info_.selectItem == kCustomColourMode) s.customColours = loadCustomGroup();
  s.keyEffects = profile_.ReadLightList();
  s.sequence = profile_.ReadLightEffect();
  return s;
}

KeyboardSettings KeyboardLightingModel::settingsFor(const profile::LightInfo& info) {
  const profile::KeyboardSystemStages stages = profile_.ReadKeyboardSystemStages();
  KeyboardSettings s;
  s.profile = 0;
  s.modeCode = modes_.codeFor(info.selectItem);
  s.brightness = levelOf(info.light);
  s.speed = levelOf(info.speed);
  s.direction = info.fx;
  s.multiColour = info.multiColor;
  s.red = info.red;
  s.green = info.green;
  s.blue = info.blue;
  s.secondMode = info.zzccLedMode;
  s.wFlag = static_cast<std::uint8_t>(stages.wFlag);
  s.key6Flag = static_cast<std::uint8_t>(stages.key6Flag);
  s.winLock = static_cast<std::uint8_t>(stages.winFlag);
  s.pollingRate = static_cast<std::uint8_t>(stages.pollingRate);
  s.customGroup = info.customGroup;
  return s;
}

std::vector<profile::CustomLightColor> KeyboardLightingModel::loadCustomGroup() {
  return profile_.ReadCustomLightColors(group_, lighting::kKeyColourCount);
}

std::vector<profile::CustomLightColor> KeyboardLightingModel::resetCustomColours(bool on,
                                                                                std::optional<int> pageGroup) {
  const profile::CustomLightColor fill = on ? profile::CustomLightColor{info_.red, info_.green, info_.blue, 0}
                                            : profile::CustomLightColor{};
  std::vector<profile::CustomLightColor> colours = loadCustomGroup();
  for (auto& c : colours) {
    c.red = fill.red;
    c.green = fill.green;
    c.blue = fill.blue;
  }
  // Without a group chosen on the page the colours still belong to the current one.
  const int group = pageGroup ? std::clamp(*pageGroup, 0, profile::kMaxCustomGroups - 1) : group_;
  profile_.WriteCustomLightColors(colours, group);
  profile_.Save();
  return colours;
}

std::vector<profile::CustomLightColor> KeyboardLightingModel::setCustomColour(int key, std::uint8_t red,
                                                                             std::uint8_t green, std::uint8_t blue) {
  std::vector<profile::CustomLightColor> colours = loadCustomGroup();
  if (key < 0 || std::size_t(key) >= colours.size()) return colours;
  auto& c = colours[std::size_t(key)];
  c.red = red;
  c.green = green;
  c.blue = blue;
  profile_.WriteCustomLightColors(colours, group_);
  profile_.Save();
  return colours;
}

}  // namespace zarvix::keyboard
