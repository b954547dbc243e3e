#pragma once

// A firmware model of the keyboard: one state shared by its cable interface and its
// receiver interface, answering the keyboard command set and sending notifications.
//
// A request whose checksum does not match is answered with status 0xFE and changes
// nothing, so a program that seals its reports wrongly sees every command fail.

#include "protocol/command_report.h"
#include "keyboard/keyboard_records.h"
#include "transport/virtual_bus.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace zarvix::sim {

inline constexpr std::size_t kFirmwareKeyCount = 126;
inline constexpr std::size_t kFirmwareMacroUnits = 32;
inline constexpr std::size_t kFirmwareProfiles = 4;
inline constexpr std::size_t kFirmwareSettingsSize = 128;
inline constexpr std::size_t kFirmwareColourGroups = 4;
inline constexpr uint8_t kConsumerReportId = 0x03;

struct FirmwareRequest {
  uint8_t code = 0;
  uint8_t length = 0;
  uint16_t offset = 0;
  bool viaReceiver = false;
  bool checksumOk = true;
};

class KeyboardFirmware {
 public:
  KeyboardFirmware();

  // Called by the interface models; `viaReceiver` tells which interface took the report.
  void handle(transport::VirtualDevice& device, std::span<const uint8_t> report, bool viaReceiver);
  void attach(const std::shared_ptr<transport::VirtualDevice>& device, bool viaReceiver);

  // ---- Test switches -------------------------------------------------------------------
  // Answer every request with this status (0: normal answers).
  void setForcedStatus(uint8_t status);
  // A keyboard switched off: the receiver answers 0xAA in byte 3, the cable nothing.
  void setPoweredOn(bool on);
  void setBatteryLevel(uint8_t level);
  void setKeyCount(uint8_t count);  // device info byte 5
  void setMacroUnits(uint8_t units);  // device info byte 6
  void setActiveProfile(uint8_t profile);
  // After answering `requests` more requests, the interface that answered the last one
  // takes `fault` (a keyboard that stops answering or vanishes in the middle of a transfer).
  // WrongEcho is played by the firmware itself: every later request gets two replies
  // carrying another command's code, so the exchange sees no echo on either read.
  void setFaultAfter(std::size_t requests, transport::VirtualFault fault);
  // About 1 ms per report, like a full-speed USB interrupt endpoint.
  void setUsbLatency(bool on);

  // ---- Notifications (input report ID 3, one 16-bit usage) -----------------------------
  void sendUsage(uint16_t usage);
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
  int accessDepth() const;  // BeginAccess minus EndAccess
  std::vector<FirmwareRequest> requests() const;
  void clearRequests();

 private:
  struct Area {
    uint8_t* bytes;
    std::size_t size;
  };
  void answer(transport::VirtualDevice& device, const protocol::ReportFrame& request, bool viaReceiver);
  uint8_t readInto(Area area, std::size_t offset, std::size_t n, uint8_t* out) const;
  uint8_t writeFrom(Area area, std::size_t offset, std::size_t n, const uint8_t* in);

  mutable std::mutex mutex_;
  protocol::DeviceInfoBlock info_;
  std::array<uint8_t, protocol::kMaxTableBytes> keyTable_{};
  std::array<uint8_t, protocol::kMaxTableBytes / 3> ledSlots_{};
  std::array<uint8_t, kFirmwareSettingsSize> settings_{};
  std::vector<uint8_t> macros_;
  std::array<uint8_t, kFirmwareColourGroups * protocol::kCustomGroupStride> colours_{};
  protocol::LightFrame frame_{};
  std::array<uint8_t, protocol::kStatusSize> status_{};
  uint8_t forcedStatus_ = 0;
  bool poweredOn_ = true;
  bool lightControl_ = false;
  bool wrongEcho_ = false;
  int accessDepth_ = 0;
  std::size_t faultCountdown_ = 0;
  transport::VirtualFault pendingFault_ = transport::VirtualFault::None;
  std::vector<FirmwareRequest> requests_;
  std::weak_ptr<transport::VirtualDevice> cable_, receiver_;
};

// The model behind one interface; several may share one firmware.
class KeyboardInterfaceModel final : public transport::VirtualDeviceModel {
 public:
  KeyboardInterfaceModel(std::shared_ptr<KeyboardFirmware> firmware, bool viaReceiver)
      : firmware_(std::move(firmware)), viaReceiver_(viaReceiver) {}
  void onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) override;

 private:
  std::shared_ptr<KeyboardFirmware> firmware_;
  bool viaReceiver_;
};

// The firmware the program's virtual keyboards share (created on first use).
std::shared_ptr<KeyboardFirmware> sharedVirtualKeyboard();

// Plugs "keyboard" (cable) or "keyboard-receiver" with a model on `firmware`, or on the
// shared one when null, so cable and receiver reach the same keyboard.
std::shared_ptr<transport::VirtualDevice> plugVirtualKeyboard(bool receiver,
                                                              std::shared_ptr<KeyboardFirmware> firmware = nullptr);

}  // namespace zarvix::sim
