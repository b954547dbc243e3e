/*
 * Maps UI keys to the device's key and LED table slots, and converts the settings block between
 * profile values and device bytes. Encoding and decoding mirror each other except for the polling
 * rate and the 0xFE mode.
 */
#include "keyboard/keyboard_records.h"

#include <algorithm>

namespace zarvix::keyboard {

using protocol::keyCodeAt;
using protocol::kKeyCodeSize;

namespace {
uint8_t clampLevel(uint8_t v) { return std::min(v, kMaxLevel); }
}  // namespace

SlotMaps buildSlotMaps(std::span<const KeyCode> defaultCodes, std::span<const uint8_t> keyTable,
                       std::span<const uint8_t> ledTable, std::size_t keyCount) {
  SlotMaps maps;
  maps.keySlots.assign(defaultCodes.size(), kNoSlot);
  maps.ledSlots.assign(defaultCodes.size(), kNoSlot);
  // Slot numbers travel as bytes with 255 meaning "none", so only slots 0..254 can map.
  const std::size_t slots = std::min({keyCount, keyTable.size() / protocol::kKeyCodeSize, std::size_t{kNoSlot}});
  // For each UI key the scan takes the first slot whose code equals the key's default code. Two UI
  // keys with the same default code both get that slot. If slot 3 holds key j's code, keySlots[j]
  // = 3 and ledSlots[j] = ledTable[3].
  for (std::size_t j = 0; j < defaultCodes.size(); ++j) {
    for (std::size_t k = 0; k < slots; ++k) {
      if (protocol::keyCodeAt(keyTable, k) != defaultCodes[j]) continue;
      maps.keySlots[j] = static_cast<uint8_t>(k);
      // A LED table shorter than the key table leaves ledSlots[j] at 255 while keySlots[j] is set.
      if (k < ledTable.size()) maps.ledSlots[j] = ledTable[k];
      break;
    }
  }
  return maps;
}

KeyboardSettingsBlock encodeSettings(const KeyboardSettings& s) {
  KeyboardSettingsBlock b{};
  b[0] = s.profile;
  b[1] = (s.modeCode == 29 || s.modeCode == 30) ? kKeepModeCode : s.modeCode;
  b[2] = clampLevel(s.brightness);
  // The device's speed byte runs the other way: speed 1 sends 3, and speed 9 is clamped to 4 and
  // sends 0.
  b[3] = static_cast<uint8_t>(kMaxLevel - clampLevel(s.speed));
  b[4] = s.direction;
  b[5] = s.multiColour;
  b[6] = s.red;
  b[7] = s.green;
  b[8] = s.blue;
  b[18] = s.secondMode;
  b[19] = s.wFlag;
  b[20] = s.key6Flag;
  b[21] = s.winLock;
  b[22] = s.pollingRate;
  b[25] = s.customGroup;
  return b;
}

DecodedSettings decodeSettings(std::span<const uint8_t> block) {
  KeyboardSettingsBlock b{};
  // A short block is padded with zeros and a long one is cut at 26 bytes, so fixed offsets never
  // read past the input.
  std::copy_n(block.begin(), std::min(block.size(), b.size()), b.begin());
  DecodedSettings d;
  if (b[1] != kKeepModeCode) d.modeCode = b[1];
  d.brightness = clampLevel(b[2]);
  // Reverses the encoding, so byte 3 = 3 decodes to speed 1. A byte above 4 is clamped first and
  // decodes to 0.
  d.speed = static_cast<uint8_t>(kMaxLevel - clampLevel(b[3]));
  d.direction = b[4];
  d.multiColour = b[5];
  d.red = b[6];
  d.green = b[7];
  d.blue = b[8];
  d.secondMode = b[18];
  d.wFlag = b[19];
  d.key6Flag = b[20];
  d.winLock = b[21];
  d.customGroup = b[25];
  return d;
}

uint8_t resolveModeIndex(std::optional<uint8_t> modeCode, std::span<const uint8_t> modeValues,
                         uint8_t currentMode) {
  if (!modeCode) return currentMode;
  const auto found = std::find(modeValues.begin(), modeValues.end(), *modeCode);
  // With mode values {0, 5, 9}, code 9 gives index 2, while code 7, carried by no entry, is
  // returned as 7.
  if (found == modeValues.end() || found - modeValues.begin() > 0xFF) return *modeCode;
  return static_cast<uint8_t>(found - modeValues.begin());
}

}  // namespace zarvix::keyboard
