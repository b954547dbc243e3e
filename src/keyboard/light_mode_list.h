#pragma once

// The keyboard's lighting modes as "default_light.json" lists them: the index of an
// entry is the mode number, its "value" the code the keyboard runs it by. Hidden
// entries stay in the list so that the numbers keep their meaning. "LightName" is a
// language text key; the page shows the text of the current language.
//
// The user's own light effects (the light configuration) follow the built-in modes:
// effect k is mode userEffectBase() + k. The program plays them on screen; they have no
// code of their own.
//
// This list is the one translation between mode numbers and the codes of the settings
// block, both ways.

#include "profile/data_folders_default_light.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvix::keyboard {

inline constexpr int kKeyboardLightTable = 0;  // the keyboard's element of the lists
inline constexpr std::uint8_t kStreamedModeCode = 0xFE;
// Modes 0..30 have fixed meanings; the user effects never start below this.
inline constexpr int kFirstUserEffectMode = 31;

struct LightModeEntry {
  std::string name;
  bool visible = true;
  // The code the keyboard runs the mode by; none for a user effect, for a spacer before
  // the user effects and for an entry whose "value" is no byte (or is 0xFE, which
  // means "keep the mode" when read back).
  std::optional<std::uint8_t> code;
  bool userEffect = false;  // `name` is the user's text, not a language key

  bool operator==(const LightModeEntry&) const = default;
};

class LightModeList {
 public:
  // Takes element `table` of both lists; a list whose element is missing stays as it was.
  void take(const profile::DefaultLightNames& names, int table = kKeyboardLightTable);
  // The names of the user effects, in order; those beyond mode 255 are left out.
  void setUserEffects(const std::vector<std::string>& names);

  // Built-in modes, hidden spacers up to userEffectBase() when there are user effects,
  // then the user effects.
  const std::vector<LightModeEntry>& modes() const { return modes_; }
  const std::vector<std::string>& customGroups() const { return groups_; }
  // The code of every entry by mode number, 0xFE where an entry has none.
  std::vector<std::uint8_t> values() const;
  // The mode number of the first user effect.
  int userEffectBase() const;

  // The code the settings block carries for `mode`: 0xFE for the streamed modes 29 and
  // 30 (and for an entry whose code is 29 or 30), the entry's code, or the mode number
  // itself when the list has no entry or the entry no code.
  std::uint8_t codeFor(int mode) const;
  // The mode a code read back from the keyboard means: the first entry carrying it, the
  // code itself when none does, `current` for 0xFE (an empty code).
  std::uint8_t modeFor(std::optional<std::uint8_t> code, std::uint8_t current) const;

  bool operator==(const LightModeList&) const = default;

 private:
  void rebuild();

  std::vector<LightModeEntry> builtIn_;
  std::vector<std::string> userEffects_;
  std::vector<LightModeEntry> modes_;
  std::vector<std::string> groups_;
};

}  // namespace zarvix::keyboard
