#pragma once

// The keyboard's lighting modes as "default_light.json" lists them: the index of an
// entry is the mode number, its "value" the code the keyboard runs it by. Hidden
// entries stay in the list so that the numbers keep their meaning. "LightName" is a
// language text key; the page shows the text of the current language.

#include "profile/data_folders_default_light.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvix::keyboard {

inline constexpr int kKeyboardLightTable = 0;  // the keyboard's element of the lists
inline constexpr std::uint8_t kStreamedModeCode = 0xFE;

struct LightModeEntry {
  std::string name;
  bool visible = true;
  std::uint8_t value = 0;
};

class LightModeList {
 public:
  // Takes element `table` of both lists; a list whose element is missing stays as it was.
  void take(const profile::DefaultLightNames& names, int table = kKeyboardLightTable);
  // Reads <dataFolder>default_light.json; the lists stay as they were when it is missing.
  void load(const std::string& dataFolder, int table = kKeyboardLightTable);

  const std::vector<LightModeEntry>& modes() const { return modes_; }
  const std::vector<std::string>& customGroups() const { return groups_; }
  std::vector<std::uint8_t> values() const;

  // The code the settings block carries for `mode`: 0xFE for the streamed modes 29 and
  // 30 (and for an entry whose code is 29 or 30), the entry's "value", or the mode
  // number itself when the list has no such entry.
  std::uint8_t codeFor(int mode) const;
  // The mode a code read back from the keyboard means: the first entry carrying it, the
  // code itself when none does, `current` for 0xFE.
  std::uint8_t modeFor(std::optional<std::uint8_t> code, std::uint8_t current) const;

 private:
  std::vector<LightModeEntry> modes_;
  std::vector<std::string> groups_;
};

}  // namespace zarvix::keyboard
