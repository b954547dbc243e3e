/*
 * Keeps the lighting mode list and translates between mode numbers and the codes of the settings
 * block. take copies one table of built-in entries and custom group names. setUserEffects stores
 * the user effect names. Both then call rebuild, which lays out modes_ as the built-ins, hidden
 * spacers and user effects, capped at 256 entries. codeFor, values and modeFor read only modes_.
 */
#include "keyboard/light_mode_list.h"

#include "keyboard/keyboard_records.h"

#include <algorithm>

namespace zarvix::keyboard {

namespace {

// "SelectItem" is a byte.
constexpr std::size_t kModeCount = 256;

bool streamedMode(int mode) { return mode == 29 || mode == 30; }

}  // namespace

void LightModeList::take(const profile::DefaultLightNames& names, int table) {
  if (table < 0) return;
  // A missing or empty effects table leaves the previous built-in entries in place.
  if (std::size_t(table) < names.effects.size() && !names.effects[std::size_t(table)].empty()) {
    builtIn_.clear();
    for (const auto& e : names.effects[std::size_t(table)]) {
      if (builtIn_.size() == kModeCount) break;
      LightModeEntry entry{e.name, e.visible, std::nullopt, false};
      // A value outside 0..255, or equal to 0xFE, leaves the entry without a code.
      if (e.value >= 0 && e.value <= 0xFF && e.value != kStreamedModeCode) entry.code = std::uint8_t(e.value);
      builtIn_.push_back(std::move(entry));
    }
  }
  if (std::size_t(table) < names.areas.size() && !names.areas[std::size_t(table)].empty())
    groups_ = names.areas[std::size_t(table)];
  rebuild();
}

void LightModeList::setUserEffects(const std::vector<std::string>& names) {
  userEffects_ = names;
  rebuild();
}

// With 12 built-in entries the user effects start at 31; with 40 entries they start at 40.
int LightModeList::userEffectBase() const { return std::max(kFirstUserEffectMode, int(builtIn_.size())); }

void LightModeList::rebuild() {
  modes_ = builtIn_;
  // Without user effects no spacers are added, so modes_ is exactly the built-in list.
  if (userEffects_.empty()) return;
  // A short built-in list still leaves modes 0..30 their meaning.
  modes_.resize(std::min(std::size_t(userEffectBase()), kModeCount), LightModeEntry{{}, false, std::nullopt, false});
  for (const std::string& name : userEffects_) {
    if (modes_.size() == kModeCount) break;
    modes_.push_back({name, true, std::nullopt, true});
  }
}

std::vector<std::uint8_t> LightModeList::values() const {
  std::vector<std::uint8_t> out;
  out.reserve(modes_.size());
  for (const auto& m : modes_) out.push_back(m.code.value_or(kStreamedModeCode));
  return out;
}

std::uint8_t LightModeList::codeFor(int mode) const {
  if (streamedMode(mode)) return kStreamedModeCode;
  if (mode >= 0 && std::size_t(mode) < modes_.size() && modes_[std::size_t(mode)].code) {
    const std::uint8_t code = *modes_[std::size_t(mode)].code;
    // A listed code of 29 or 30 is sent as 0xFE, the same as the streamed modes themselves.
    return streamedMode(code) ? kStreamedModeCode : code;
  }
  // A mode with no entry or no code is sent as its low byte; for example, 300 becomes 44.
  return static_cast<std::uint8_t>(mode);
}

std::uint8_t LightModeList::modeFor(std::optional<std::uint8_t> code, std::uint8_t current) const {
  // An entry without a code stands as 0xFE, which is never searched for.
  const auto codes = values();
  return resolveModeIndex(code, codes, current);
}

}  // namespace zarvix::keyboard
