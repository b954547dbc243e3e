/*
 * Simulates one device's command firmware, shared by a cable interface and a receiver interface.
 * Each FirmwareInterfaceModel passes command reports to handle, which logs the request, replies
 * through answer and then counts down any armed fault. All state sits behind one mutex, and
 * interfaces() reaches the attached devices through weak pointers.
 */
#include "sim/framed_firmware.h"

#include "sim/virtual_catalogue.h"
#include "transport/hid_channel.h"

#include <algorithm>
#include <cstring>

namespace zarvix::sim {

using protocol::Command;
using protocol::ReportFrame;

namespace {

// Requests beyond this count are still answered but no longer logged.
constexpr std::size_t kRequestLogLimit = 8192;
constexpr uint8_t kStatusOk = 0;

}  // namespace

// Byte 4 is the battery level that setBatteryLevel changes; it starts at 85.
FramedFirmware::FramedFirmware() { status_.bytes = {0x01, 0x00, 0x00, 0x00, 85, 0x00}; }

void FramedFirmware::attach(const std::shared_ptr<transport::VirtualDevice>& device, bool viaReceiver) {
  std::lock_guard lock(mutex_);
  (viaReceiver ? receiver_ : cable_) = device;
}

uint8_t FramedFirmware::readInto(Area area, std::size_t offset, std::size_t n, uint8_t* out) {
  // Example: in a 6-byte area, offset 4 with length 3 ends at 7 and is rejected.
  if (n > protocol::kMaxPayload || offset + n > area.size) return protocol::kStatusRejected;
  std::memcpy(out, area.bytes + offset, n);
  return kStatusOk;
}

uint8_t FramedFirmware::writeFrom(Area area, std::size_t offset, std::size_t n, const uint8_t* in) {
  if (n > protocol::kMaxPayload || offset + n > area.size) return protocol::kStatusRejected;
  std::memcpy(area.bytes + offset, in, n);
  return kStatusOk;
}

void FramedFirmware::handle(transport::VirtualDevice& device, std::span<const uint8_t> report, bool viaReceiver) {
  ReportFrame request{};
  // Short reports are zero-padded to a full frame and longer ones are cut, so the fixed byte
  // positions can always be read.
  std::memcpy(request.data(), report.data(), std::min(report.size(), request.size()));
  std::lock_guard lock(mutex_);
  if (requests_.size() < kRequestLogLimit) {
    requests_.push_back({request[protocol::kCodeByte], request[protocol::kLengthByte],
                         protocol::readLe16(&request[protocol::kOffsetByte]), viaReceiver,
                         protocol::checksumMatches(request)});
  }
  answer(device, request, viaReceiver);
  // With a countdown of N, the fault takes effect after the Nth request has been answered
  // normally; a countdown of 0 never fires.
  if (faultCountdown_ > 0 && --faultCountdown_ == 0) {
    if (pendingFault_ == transport::VirtualFault::WrongEcho) {
      wrongEcho_ = true;
    } else {
      device.setFault(pendingFault_);
    }
  }
}

void FramedFirmware::answer(transport::VirtualDevice& device, const ReportFrame& request, bool viaReceiver) {
  ReportFrame reply{};
  reply[0] = protocol::kCommandReportId;
  std::memcpy(&reply[protocol::kCodeByte], &request[protocol::kCodeByte], 4);  // code, length, offset
  const uint8_t code = request[protocol::kCodeByte];
  const std::size_t n = request[protocol::kLengthByte];
  const std::size_t offset = protocol::readLe16(&request[protocol::kOffsetByte]);
  uint8_t* out = &reply[protocol::kPayloadByte];
  uint8_t& status = reply[protocol::kStatusByte];

  // When powered off only the receiver answers, marking every code except LinkQuery as absent; a
  // cable request gets no reply.
  if (!poweredOn_) {
    if (!viaReceiver) return;  // nothing there to answer
    if (code != static_cast<uint8_t>(Command::LinkQuery)) reply[protocol::kCodeByte] = transport::kReceiverAbsentMarker;
    device.reply(reply);
    return;
  }
  // A forced status answers every request with a valid checksum without touching the access depth
  // or the data areas.
  if (!protocol::checksumMatches(request)) {
    status = protocol::kStatusRejected;
    device.reply(reply);
    return;
  }
  if (forcedStatus_ != 0) {
    status = forcedStatus_;
    device.reply(reply);
    return;
  }

  switch (static_cast<Command>(code)) {
    case Command::BeginAccess:
      ++accessDepth_;
      break;
    case Command::EndAccess:
      // An unmatched EndAccess leaves the depth at 0.
      accessDepth_ = std::max(0, accessDepth_ - 1);
      break;
    case Command::ReadStatus:
      status = readInto({status_.bytes.data(), status_.bytes.size()}, offset, n, out);
      break;
    case Command::LinkQuery:
      out[0] = viaReceiver ? 0xFF : 0x00;
      break;
    default:
      status = answerCommand(code, offset, n, &request[protocol::kPayloadByte], out);
      break;
  }
  // Once WrongEcho fires, each reply is preceded by a copy whose code byte is inverted, for
  // example 0x12 becomes 0xED.
  if (wrongEcho_) {
    reply[protocol::kCodeByte] = static_cast<uint8_t>(code ^ 0xFF);
    device.reply(reply);
  }
  device.reply(reply);
}

void FramedFirmware::setForcedStatus(uint8_t status) {
  std::lock_guard lock(mutex_);
  forcedStatus_ = status;
}

void FramedFirmware::setFaultAfter(std::size_t requests, transport::VirtualFault fault) {
  std::lock_guard lock(mutex_);
  faultCountdown_ = requests;
  pendingFault_ = fault;
}

void FramedFirmware::setPoweredOn(bool on) {
  std::lock_guard lock(mutex_);
  poweredOn_ = on;
}

bool FramedFirmware::poweredOn() const {
  std::lock_guard lock(mutex_);
  return poweredOn_;
}

void FramedFirmware::setBatteryLevel(uint8_t level) {
  std::lock_guard lock(mutex_);
  status_.bytes[4] = level;
}

std::vector<std::shared_ptr<transport::VirtualDevice>> FramedFirmware::interfaces() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<transport::VirtualDevice>> out;
  // Expired weak pointers are skipped.
  for (const auto* weak : {&cable_, &receiver_})
    if (auto d = weak->lock()) out.push_back(std::move(d));
  return out;
}

void FramedFirmware::setUsbLatency(bool on) {
  // Sets a 1 ms frame grid on each attached interface, or zero when switched off.
  for (auto& d : interfaces()) d->setFrameGrid(on ? std::chrono::milliseconds(1) : std::chrono::microseconds(0));
}

void FramedFirmware::sendUsage(uint16_t usage) {
  // Report id, then the usage low byte first: 0x00E9 gives id, 0xE9, 0x00.
  const uint8_t report[] = {kConsumerReportId, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)};
  for (auto& d : interfaces())
    if (d->present()) d->sendInputReport(report);
}

int FramedFirmware::accessDepth() const {
  std::lock_guard lock(mutex_);
  return accessDepth_;
}

std::vector<FirmwareRequest> FramedFirmware::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FramedFirmware::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void FirmwareInterfaceModel::onReport(transport::VirtualDevice& device, std::span<const uint8_t> report,
                                      bool outputReport) {
  // The command collection talks through written reports; SET_REPORT is not part of it.
  if (outputReport || report.empty() || report[0] != protocol::kCommandReportId) return;
  firmware_->handle(device, report, viaReceiver_);
}

std::shared_ptr<transport::VirtualDevice> plugFirmwareInterface(std::string_view name,
                                                                std::shared_ptr<FramedFirmware> firmware,
                                                                bool viaReceiver) {
  auto device = plugVirtualDevice(name, std::make_shared<FirmwareInterfaceModel>(firmware, viaReceiver));
  // A device that fails to plug is not attached, and null is returned.
  if (device) firmware->attach(device, viaReceiver);
  return device;
}

}  // namespace zarvix::sim
