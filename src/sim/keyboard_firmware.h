#pragma once

// The keyboard's firmware model on the shared firmware core: its info block, key and LED
// slot tables, settings area with the on-board profiles, macro memory, custom colours and
// the streamed frame. One keyboard stands behind its cable interface and its receiver.

#include "keyboard/keyboard_records.h"
#include "protocol/device_records.h"
#include "sim/framed_firmware.h"
#include "transport/virtual_bus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zarvix::sim {

inline constexpr std::size_t kFirmwareKeyCount = 126;
inline constexpr std::size_t kFirmwareMacroUnits = 32;
inline constexpr std::size_t kFirmwareProfiles = 4;
inline constexpr std::size_t kFirmwareSettingsSize = 128;
inline constexpr std::size_t kFirmwareColourGroups = 4;

class KeyboardFirmware final : public FramedFirmware {
 public:
  KeyboardFirmware();

  // ---- Test switches -------------------------------------------------------------------
  void setKeyCount(uint8_t count);  // device info byte 5
  void setMacroUnits(uint8_t units);  // device info byte 6
  void setActiveProfile(uint8_t profile);

  // ---- Notifications -------------------------------------------------------------------
  // The keyboard's own profile key: 0x10p.
  void switchProfileOnDevice(uint8_t profile);

  // ---- State, for checks ---------------------------------------------------------------
  protocol::DeviceInfoBlock info() const;
  std::vector<uint8_t> keyTable() const;  // key count x 3 bytes
  std::vector<uint8_t> ledSlots() const;  // key count bytes
  std::vector<uint8_t> settingsArea() const;
  keyboard::KeyboardSettingsBlock settingsBlock(uint8_t profile) const;
  void setSettingsBlock(uint8_t profile, const keyboard::KeyboardSettingsBlock& block);
  std::vector<uint8_t> macroMemory() const;
  std::vector<uint8_t> customColours(uint8_t group) const;
  protocol::LightFrame frame() const;
  bool lightControl() const;

 protected:
  uint8_t answerCommand(uint8_t code, std::size_t offset, std::size_t n, const uint8_t* payload,
                        uint8_t* out) override;

 private:
  protocol::DeviceInfoBlock info_;
  std::array<uint8_t, protocol::kMaxTableBytes> keyTable_{};
  std::array<uint8_t, protocol::kMaxTableBytes / 3> ledSlots_{};
  std::array<uint8_t, kFirmwareSettingsSize> settings_{};
  std::vector<uint8_t> macros_;
  std::array<uint8_t, kFirmwareColourGroups * protocol::kCustomGroupStride> colours_{};
  protocol::LightFrame frame_{};
  bool lightControl_ = false;
};

// The firmware the program's virtual keyboards share (created on first use).
std::shared_ptr<KeyboardFirmware> sharedVirtualKeyboard();

// Plugs "keyboard" (cable) or "keyboard-receiver" with a model on `firmware`, or on the
// shared one when null, so cable and receiver reach the same keyboard.
std::shared_ptr<transport::VirtualDevice> plugVirtualKeyboard(bool receiver,
                                                              std::shared_ptr<KeyboardFirmware> firmware = nullptr);

}  // namespace zarvix::sim
