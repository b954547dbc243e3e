#pragma once

// The keyboard's own records: where its keys sit in the device's tables, and its
// settings block.

#include "core/key_code.h"
#include "protocol/device_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvix::keyboard {

using KeyCode = core::KeyCode;

// For each UI key's default code, the first of `keyCount` table slots holding it (255: none),
// and the LED slot of that table slot (255 when the key has no slot or the LED table is short).
using protocol::kNoSlot;
struct SlotMaps {
  std::vector<uint8_t> keySlots;
  std::vector<uint8_t> ledSlots;
};
SlotMaps buildSlotMaps(std::span<const KeyCode> defaultCodes, std::span<const uint8_t> keyTable,
                       std::span<const uint8_t> ledTable, std::size_t keyCount);

// ---- Settings area -----------------------------------------------------------------------

inline constexpr std::size_t kSettingsBlockSize = 26;
inline constexpr std::size_t kSettingsProfileStride = 25;
inline constexpr uint8_t kKeepModeCode = 0xFE;  // "streamed by the program" / "keep the current mode"
inline constexpr uint8_t kMaxLevel = 4;

inline constexpr uint16_t settingsOffset(uint8_t profile) {
  return static_cast<uint16_t>(kSettingsProfileStride * profile);
}

// The profile values one block carries. The mode is the code ("value") of the mode list
// entry, not its index: the caller owns the mode list.
struct KeyboardSettings {
  uint8_t profile = 0;
  uint8_t modeCode = 0;
  uint8_t brightness = 0;
  uint8_t speed = 0;
  uint8_t direction = 0;
  uint8_t multiColour = 0;
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t secondMode = 0;
  uint8_t wFlag = 0;
  uint8_t key6Flag = 0;
  uint8_t winLock = 0;
  uint8_t pollingRate = 0;
  uint8_t customGroup = 0;
};

using KeyboardSettingsBlock = std::array<uint8_t, kSettingsBlockSize>;

// Modes 29 and 30 are streamed by the program, so the device is told 0xFE for them.
// Speed and brightness beyond 4 (hand-edited profiles) are sent as 4.
KeyboardSettingsBlock encodeSettings(const KeyboardSettings& settings);

// What a block read back means. `modeCode` is empty for 0xFE: the caller keeps its mode.
// Brightness and speed are clamped to 0..4 because they index tables. The polling rate is
// not read back.
struct DecodedSettings {
  std::optional<uint8_t> modeCode;
  uint8_t brightness = 0;
  uint8_t speed = 0;
  uint8_t direction = 0;
  uint8_t multiColour = 0;
  uint8_t red = 0, green = 0, blue = 0;
  uint8_t secondMode = 0;
  uint8_t wFlag = 0;
  uint8_t key6Flag = 0;
  uint8_t winLock = 0;
  uint8_t customGroup = 0;
};
DecodedSettings decodeSettings(std::span<const uint8_t> block);

// The mode index for a code read back: the index of the list entry carrying the code, the
// code itself when no entry carries it, the current mode when the device said 0xFE.
uint8_t resolveModeIndex(std::optional<uint8_t> modeCode, std::span<const uint8_t> modeValues,
                         uint8_t currentMode);

}  // namespace zarvix::keyboard
