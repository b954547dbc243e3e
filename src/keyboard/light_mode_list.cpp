#include "keyboard/light_mode_list.h"

#include "keyboard/keyboard_records.h"

namespace zarvix::keyboard {

namespace {
bool streamedMode(int mode) { return mode == 29 || mode == 30; }
}  // namespace

void LightModeList::take(const profile::DefaultLightNames& names, int table) {
  if (table < 0) return;
  if (std::size_t(table) < names.effects.size() && !names.effects[std::size_t(table)].empty()) {
    modes_.clear();
    for (const auto& e : names.effects[std::size_t(table)])
      modes_.push_back({e.name, e.visible, static_cast<std::uint8_t>(e.value)});
  }
  if (std::size_t(table) < names.areas.size() && !names.areas[std::size_t(table)].empty())
    groups_ = names.areas[std::size_t(table)];
}

void LightModeList::load(const std::string& dataFolder, int table) {
  take(profile::loadDefaultLightNames(dataFolder), table);
}

std::vector<std::uint8_t> LightModeList::values() const {
  std::vector<std::uint8_t> out;
  out.reserve(modes_.size());
  for (const auto& m : modes_) out.push_back(m.value);
  return out;
}

std::uint8_t LightModeList::codeFor(int mode) const {
  if (streamedMode(mode)) return kStreamedModeCode;
  if (mode >= 0 && std::size_t(mode) < modes_.size()) {
    const std::uint8_t code = modes_[std::size_t(mode)].value;
    return streamedMode(code) ? kStreamedModeCode : code;
  }
  return static_cast<std::uint8_t>(mode);
}

std::uint8_t LightModeList::modeFor(std::optional<std::uint8_t> code, std::uint8_t current) const {
  const auto codes = values();
  return resolveModeIndex(code, codes, current);
}

}  // namespace zarvix::keyboard
