#pragma once

// What every firmware model of the framed 64-byte command protocol shares: one device
// state behind a cable interface and a receiver interface, the framing of requests and
// replies, the checks and status bytes, the faults a test can ask for, the request log
// and the notifications. A model on top answers its own commands.
//
// A request whose checksum does not match is answered with status 0xFE and changes
// nothing, so a program that seals its reports wrongly sees every command fail. While
// the device is switched off its receiver answers 0xAA in byte 3 and its cable nothing.

#include "protocol/command_report.h"
#include "protocol/device_records.h"
#include "transport/virtual_bus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace zarvix::sim {

// Notifications travel as consumer input reports carrying one 16-bit usage.
inline constexpr uint8_t kConsumerReportId = 0x03;

struct FirmwareRequest {
  uint8_t code = 0;
  uint8_t length = 0;
  uint16_t offset = 0;
  bool viaReceiver = false;
  bool checksumOk = true;
};

class FramedFirmware {
 public:
  virtual ~FramedFirmware() = default;
  FramedFirmware(const FramedFirmware&) = delete;
  FramedFirmware& operator=(const FramedFirmware&) = delete;

  // Called by the interface models; `viaReceiver` tells which interface took the report.
  void handle(transport::VirtualDevice& device, std::span<const uint8_t> report, bool viaReceiver);
  void attach(const std::shared_ptr<transport::VirtualDevice>& device, bool viaReceiver);

  // ---- Test switches -------------------------------------------------------------------
  // Answer every request with this status (0: normal answers).
  void setForcedStatus(uint8_t status);
  // A device switched off: the receiver answers 0xAA in byte 3, the cable nothing.
  void setPoweredOn(bool on);
  bool poweredOn() const;
  void setBatteryLevel(uint8_t level);  // status byte 4
  // After answering `requests` more requests, the interface that answered the last one
  // takes `fault` (a device that stops answering or vanishes in the middle of a transfer).
  // WrongEcho is played by the firmware itself: every later request gets two replies
  // carrying another command's code, so the exchange sees no echo on either read.
  void setFaultAfter(std::size_t requests, transport::VirtualFault fault);
  // 1 ms per report, like a full-speed USB interrupt endpoint: each reply waits for the
  // end of the 1 ms frame it was asked in.
  void setUsbLatency(bool on);

  // ---- Notifications ---------------------------------------------------------------------
  // To every plugged interface of the device.
  void sendUsage(uint16_t usage);

  // ---- State, for checks ---------------------------------------------------------------
  int accessDepth() const;  // BeginAccess minus EndAccess
  std::vector<FirmwareRequest> requests() const;
  void clearRequests();

 protected:
  FramedFirmware();

  struct Area {
    uint8_t* bytes;
    std::size_t size;
  };
  // A transfer of n bytes at offset inside the area, or status 0xFE when it does not fit.
  static uint8_t readInto(Area area, std::size_t offset, std::size_t n, uint8_t* out);
  static uint8_t writeFrom(Area area, std::size_t offset, std::size_t n, const uint8_t* in);

  // A well-formed request of a command the core does not answer itself, with the state
  // lock held. `out` is the reply's payload; returns the reply's status byte.
  virtual uint8_t answerCommand(uint8_t code, std::size_t offset, std::size_t n, const uint8_t* payload,
                                uint8_t* out) = 0;

  // Guards the core's state and the model's.
  mutable std::mutex mutex_;

 private:
  void answer(transport::VirtualDevice& device, const protocol::ReportFrame& request, bool viaReceiver);
  std::vector<std::shared_ptr<transport::VirtualDevice>> interfaces() const;

  protocol::StatusBlock status_;
  uint8_t forcedStatus_ = 0;
  bool poweredOn_ = true;
  bool wrongEcho_ = false;
  int accessDepth_ = 0;
  std::size_t faultCountdown_ = 0;
  transport::VirtualFault pendingFault_ = transport::VirtualFault::None;
  std::vector<FirmwareRequest> requests_;
  std::weak_ptr<transport::VirtualDevice> cable_, receiver_;
};

// The model behind one interface; the cable's and the receiver's share one firmware.
class FirmwareInterfaceModel final : public transport::VirtualDeviceModel {
 public:
  FirmwareInterfaceModel(std::shared_ptr<FramedFirmware> firmware, bool viaReceiver)
      : firmware_(std::move(firmware)), viaReceiver_(viaReceiver) {}
  void onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) override;

 private:
  std::shared_ptr<FramedFirmware> firmware_;
  bool viaReceiver_;
};

// Plugs the named interface (cable or receiver) with a model on `firmware`.
std::shared_ptr<transport::VirtualDevice> plugFirmwareInterface(std::string_view name,
                                                                std::shared_ptr<FramedFirmware> firmware,
                                                                bool viaReceiver);

}  // namespace zarvix::sim
