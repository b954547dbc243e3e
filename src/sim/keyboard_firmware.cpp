/*
 * Models the keyboard's firmware on top of the shared framed core. The constructor fills the info
 * block, a shuffled key table, LED slot table, four on-board profiles and a zeroed macro memory.
 * answerCommand maps each command code onto a read or a write of one of these areas through
 * readInto and writeFrom, so a transfer that does not fit the area gets 0xFE. The test switches
 * and state getters take the same mutex_ as the core. sharedVirtualKeyboard keeps one firmware for
 * the run, so a cable and a receiver plugged through plugVirtualKeyboard reach the same state.
 */
#include "sim/keyboard_firmware.h"

#include <algorithm>
#include <mutex>

namespace zarvix::sim {

using protocol::Command;

namespace {

constexpr uint8_t kStatusOk = 0;

// The keyboard's factory codes, listed by function; the firmware stores them in the order of
// its scan matrix, which is nothing like the program's key positions.
std::vector<keyboard::KeyCode> factoryCodes() {
  std::vector<keyboard::KeyCode> codes;
  // Shifting 0x80 left gives 0 after the cast, which ends the loop after 8 codes (1, 2, 4 … 0x80).
  // With the 98 usages 0x04–0x65, 2, 5, 7 and 6 more this makes the 126 codes counted below.
  for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) codes.push_back({0x20, bit, 0});
  for (uint8_t usage = 0x04; usage <= 0x65; ++usage) codes.push_back({0x20, 0, usage});
  codes.push_back({0xA0, 0x1B, 0});  // game mode
  codes.push_back({0xA0, 0x24, 0});  // lighting key
  for (uint8_t m = 1; m <= 5; ++m) codes.push_back({0xD0, 0xA2, m});
  for (uint8_t usage : {0x87, 0x88, 0x89, 0x8A, 0x8B, 0x90, 0x91}) codes.push_back({0x20, 0, usage});
  for (uint8_t usage : {0xE9, 0xEA, 0xE2, 0xCD, 0xB5, 0xB6}) codes.push_back({0x30, usage, 0});
  return codes;
}

}  // namespace

// Macro memory starts as 32 units of zeros. Byte 5 of the info block holds the key count (126) and
// byte 6 holds the macro units (32).
KeyboardFirmware::KeyboardFirmware() : macros_(kFirmwareMacroUnits * protocol::kMacroUnit, 0) {
  info_.bytes[0] = 0x01;
  info_.bytes[5] = static_cast<uint8_t>(kFirmwareKeyCount);
  info_.bytes[6] = static_cast<uint8_t>(kFirmwareMacroUnits);
  info_.bytes[9] = 0x5B;
  info_.bytes[10] = 0x50;

  const std::vector<keyboard::KeyCode> codes = factoryCodes();
  const std::size_t n = codes.size();  // 126
  for (std::size_t slot = 0; slot < n; ++slot) {
    // 37 and 126 share no factor, so (slot*37 + 11) % 126 is a permutation: every factory code
    // lands in exactly one slot. For example, slot 0 takes code 11 and slot 1 takes code 48. Slot
    // s gets LED slot (5s + 3) modulo the frame's slot count.
    protocol::setKeyCodeAt(keyTable_, slot, codes[(slot * 37 + 11) % n]);
    ledSlots_[slot] = static_cast<uint8_t>((slot * 5 + 3) % protocol::kFrameSlots);
  }

  // A few on-board profiles with distinct lighting; profile 0 active.
  for (uint8_t p = 0; p < kFirmwareProfiles; ++p) {
    keyboard::KeyboardSettings s;
    s.profile = p;
    s.modeCode = static_cast<uint8_t>(p + 1);
    // Profiles differ in mode (p + 1), brightness (4, 3, 2, 1) and red (0x00, 0x40, 0x80, 0xC0).
    s.brightness = static_cast<uint8_t>(4 - p);
    s.speed = 2;
    s.red = static_cast<uint8_t>(0x40 * p);
    s.green = 0x80;
    s.blue = 0xFF;
    s.pollingRate = 3;
    const auto block = keyboard::encodeSettings(s);
    // The copy starts one byte into both the encoded block and the profile's place. It therefore
    // never writes settings_[0], which holds the active profile.
    std::copy(block.begin() + 1, block.end(), settings_.begin() + keyboard::settingsOffset(p) + 1);
  }
  settings_[0] = 0;
}

uint8_t KeyboardFirmware::answerCommand(uint8_t code, std::size_t offset, std::size_t n, const uint8_t* payload,
                                       uint8_t* out) {
  // Areas follow the info block's current sizes, capped at the arrays. A key count raised with
  // setKeyCount then cannot make a transfer run past the storage.
  const std::size_t keyTableSize = std::min<std::size_t>(info_.tableLength(), keyTable_.size());
  const std::size_t ledSize = std::min<std::size_t>(info_.keyCount(), ledSlots_.size());
  switch (static_cast<Command>(code)) {
    case Command::ReadDeviceInfo:
      return readInto({info_.bytes.data(), info_.bytes.size()}, offset, n, out);
    case Command::ReadSettings:
      return readInto({settings_.data(), settings_.size()}, offset, n, out);
    case Command::WriteSettings:
      return writeFrom({settings_.data(), settings_.size()}, offset, n, payload);
    case Command::ReadKeyTable:
      return readInto({keyTable_.data(), keyTableSize}, offset, n, out);
    case Command::WriteKeyTable:
      // Offsets of other banks lie past 512: this keyboard has only bank 0.
      return writeFrom({keyTable_.data(), keyTableSize}, offset, n, payload);
    case Command::ReadLedSlots:
      return readInto({ledSlots_.data(), ledSize}, offset, n, out);
    case Command::WriteCustomColours:
      return writeFrom({colours_.data(), colours_.size()}, offset, n, payload);
    case Command::StreamFrame:
      return writeFrom({frame_.data(), frame_.size()}, offset, n, payload);
    case Command::WriteMacros:
      // The macro area is the smaller of the stored memory and the capacity the info block
      // announces.
      return writeFrom({macros_.data(), std::min(macros_.size(), info_.macroCapacity())}, offset, n, payload);
    case Command::WriteFixedChunks:
      // Any payload up to kMaxPayload is accepted and thrown away. A longer one is rejected.
      return n > protocol::kMaxPayload ? protocol::kStatusRejected : kStatusOk;  // mouse data: not kept
    case Command::LightControlOn:
      lightControl_ = true;
      return kStatusOk;
    // Every code not listed here fails, and nothing changes.
    default:
      return protocol::kStatusFailed;
  }
}

void KeyboardFirmware::setKeyCount(uint8_t count) {
  std::lock_guard lock(mutex_);
  // Only the info byte changes. Transfers and getters take their sizes from it, capped at the
  // arrays.
  info_.bytes[5] = count;
}

void KeyboardFirmware::setMacroUnits(uint8_t units) {
  std::lock_guard lock(mutex_);
  info_.bytes[6] = units;
  // Replaces the macro memory with zeros of the new size, so earlier contents are lost. Zero units
  // leave it empty.
  macros_.assign(std::size_t{units} * protocol::kMacroUnit, 0);
}

void KeyboardFirmware::setActiveProfile(uint8_t profile) {
  std::lock_guard lock(mutex_);
  settings_[0] = profile;
}

void KeyboardFirmware::switchProfileOnDevice(uint8_t profile) {
  // Only the low nibble is kept. For example, 0x13 stores profile 3 and sends usage 0x1003.
  const uint8_t p = static_cast<uint8_t>(profile & 0x0F);
  {
    std::lock_guard lock(mutex_);
    settings_[0] = p;
  }
  // The lock's scope ends first, so the new profile is stored before the notification goes out.
  sendUsage(static_cast<uint16_t>(0x1000 | p));
}

protocol::DeviceInfoBlock KeyboardFirmware::info() const {
  std::lock_guard lock(mutex_);
  return info_;
}

std::vector<uint8_t> KeyboardFirmware::keyTable() const {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min<std::size_t>(info_.tableLength(), keyTable_.size());
  // Returns the same capped prefix a ReadKeyTable transfer sees.
  return {keyTable_.begin(), keyTable_.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<uint8_t> KeyboardFirmware::ledSlots() const {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min<std::size_t>(info_.keyCount(), ledSlots_.size());
  return {ledSlots_.begin(), ledSlots_.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::vector<uint8_t> KeyboardFirmware::settingsArea() const {
  std::lock_guard lock(mutex_);
  return {settings_.begin(), settings_.end()};
}

keyboard::KeyboardSettingsBlock KeyboardFirmware::settingsBlock(uint8_t profile) const {
  std::lock_guard lock(mutex_);
  keyboard::KeyboardSettingsBlock block{};
  const std::size_t at = keyboard::settingsOffset(profile);
  // A profile whose block would run past the settings area gives a zero-filled block.
  if (at + block.size() <= settings_.size()) std::copy_n(settings_.begin() + at, block.size(), block.begin());
  return block;
}

void KeyboardFirmware::setSettingsBlock(uint8_t profile, const keyboard::KeyboardSettingsBlock& block) {
  std::lock_guard lock(mutex_);
  const std::size_t at = keyboard::settingsOffset(profile);
  // A block that would not fit is dropped without a word.
  if (at + block.size() <= settings_.size()) std::copy(block.begin(), block.end(), settings_.begin() + at);
}

std::vector<uint8_t> KeyboardFirmware::macroMemory() const {
  std::lock_guard lock(mutex_);
  return macros_;
}

std::vector<uint8_t> KeyboardFirmware::customColours(uint8_t group) const {
  std::lock_guard lock(mutex_);
  // Groups past the fourth give an empty vector.
  if (group >= kFirmwareColourGroups) return {};
  const auto begin = colours_.begin() + static_cast<std::ptrdiff_t>(group * protocol::kCustomGroupStride);
  return {begin, begin + static_cast<std::ptrdiff_t>(protocol::kCustomGroupStride)};
}

protocol::LightFrame KeyboardFirmware::frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

bool KeyboardFirmware::lightControl() const {
  std::lock_guard lock(mutex_);
  return lightControl_;
}

// The function-local mutex makes creation happen once even with concurrent first calls. Every
// later call returns the same pointer.
std::shared_ptr<KeyboardFirmware> sharedVirtualKeyboard() {
  static std::mutex mutex;
  static std::shared_ptr<KeyboardFirmware> firmware;
  std::lock_guard lock(mutex);
  if (!firmware) firmware = std::make_shared<KeyboardFirmware>();
  return firmware;
}

std::shared_ptr<transport::VirtualDevice> plugVirtualKeyboard(bool receiver,
                                                              std::shared_ptr<KeyboardFirmware> firmware) {
  if (!firmware) firmware = sharedVirtualKeyboard();
  return plugFirmwareInterface(receiver ? "keyboard-receiver" : "keyboard", std::move(firmware), receiver);
}

}  // namespace zarvix::sim
