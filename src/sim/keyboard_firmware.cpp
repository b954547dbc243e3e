#include "sim/keyboard_firmware.h"

#include "sim/virtual_catalogue.h"
#include "transport/hid_channel.h"

#include <algorithm>
#include <cstring>

namespace zarvix::sim {

using protocol::Command;
using protocol::ReportFrame;

namespace {

constexpr std::size_t kRequestLogLimit = 8192;
constexpr uint8_t kStatusOk = 0;

// The keyboard's factory codes, listed by function; the firmware stores them in the order of
// its scan matrix, which is nothing like the program's key positions.
std::vector<keyboard::KeyCode> factoryCodes() {
  std::vector<keyboard::KeyCode> codes;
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

KeyboardFirmware::KeyboardFirmware() : macros_(kFirmwareMacroUnits * protocol::kMacroUnit, 0) {
  info_.bytes[0] = 0x01;
  info_.bytes[5] = static_cast<uint8_t>(kFirmwareKeyCount);
  info_.bytes[6] = static_cast<uint8_t>(kFirmwareMacroUnits);
  info_.bytes[9] = 0x5B;
  info_.bytes[10] = 0x50;

  const std::vector<keyboard::KeyCode> codes = factoryCodes();
  const std::size_t n = codes.size();  // 126
  for (std::size_t slot = 0; slot < n; ++slot) {
    protocol::setKeyCodeAt(keyTable_, slot, codes[(slot * 37 + 11) % n]);
    ledSlots_[slot] = static_cast<uint8_t>((slot * 5 + 3) % protocol::kFrameSlots);
  }

  // A few on-board profiles with distinct lighting; profile 0 active.
  for (uint8_t p = 0; p < kFirmwareProfiles; ++p) {
    keyboard::KeyboardSettings s;
    s.profile = p;
    s.modeCode = static_cast<uint8_t>(p + 1);
    s.brightness = static_cast<uint8_t>(4 - p);
    s.speed = 2;
    s.red = static_cast<uint8_t>(0x40 * p);
    s.green = 0x80;
    s.blue = 0xFF;
    s.pollingRate = 3;
    const auto block = keyboard::encodeSettings(s);
    std::copy(block.begin() + 1, block.end(), settings_.begin() + keyboard::settingsOffset(p) + 1);
  }
  settings_[0] = 0;

  status_ = {0x01, 0x00, 0x00, 0x00, 85, 0x00};
}

void KeyboardFirmware::attach(const std::shared_ptr<transport::VirtualDevice>& device, bool viaReceiver) {
  std::lock_guard lock(mutex_);
  (viaReceiver ? receiver_ : cable_) = device;
}

uint8_t KeyboardFirmware::readInto(Area area, std::size_t offset, std::size_t n, uint8_t* out) const {
  if (n > protocol::kMaxPayload || offset + n > area.size) return protocol::kStatusRejected;
  std::memcpy(out, area.bytes + offset, n);
  return kStatusOk;
}

uint8_t KeyboardFirmware::writeFrom(Area area, std::size_t offset, std::size_t n, const uint8_t* in) {
  if (n > protocol::kMaxPayload || offset + n > area.size) return protocol::kStatusRejected;
  std::memcpy(area.bytes + offset, in, n);
  return kStatusOk;
}

void KeyboardFirmware::handle(transport::VirtualDevice& device, std::span<const uint8_t> report,
                              bool viaReceiver) {
  ReportFrame request{};
  std::memcpy(request.data(), report.data(), std::min(report.size(), request.size()));
  std::lock_guard lock(mutex_);
  if (requests_.size() < kRequestLogLimit) {
    requests_.push_back({request[protocol::kCodeByte], request[protocol::kLengthByte],
                         protocol::readLe16(&request[protocol::kOffsetByte]), viaReceiver,
                         protocol::checksumMatches(request)});
  }
  answer(device, request, viaReceiver);
  if (faultCountdown_ > 0 && --faultCountdown_ == 0) {
    if (pendingFault_ == transport::VirtualFault::WrongEcho) {
      wrongEcho_ = true;
    } else {
      device.setFault(pendingFault_);
    }
  }
}

void KeyboardFirmware::answer(transport::VirtualDevice& device, const ReportFrame& request, bool viaReceiver) {
  ReportFrame reply{};
  reply[0] = protocol::kCommandReportId;
  std::memcpy(&reply[protocol::kCodeByte], &request[protocol::kCodeByte], 4);  // code, length, offset
  const uint8_t code = request[protocol::kCodeByte];
  const std::size_t n = request[protocol::kLengthByte];
  const std::size_t offset = protocol::readLe16(&request[protocol::kOffsetByte]);
  const uint8_t* payload = &request[protocol::kPayloadByte];
  uint8_t* out = &reply[protocol::kPayloadByte];
  uint8_t& status = reply[protocol::kStatusByte];

  if (!poweredOn_) {
    if (!viaReceiver) return;  // nothing there to answer
    if (code != static_cast<uint8_t>(Command::LinkQuery)) reply[protocol::kCodeByte] = transport::kReceiverAbsentMarker;
    device.reply(reply);
    return;
  }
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

  const std::size_t keyTableSize = std::min<std::size_t>(info_.tableLength(), keyTable_.size());
  const std::size_t ledSize = std::min<std::size_t>(info_.keyCount(), ledSlots_.size());
  switch (static_cast<Command>(code)) {
    case Command::BeginAccess:
      ++accessDepth_;
      break;
    case Command::EndAccess:
      accessDepth_ = std::max(0, accessDepth_ - 1);
      break;
    case Command::ReadDeviceInfo:
      status = readInto({info_.bytes.data(), info_.bytes.size()}, offset, n, out);
      break;
    case Command::ReadSettings:
      status = readInto({settings_.data(), settings_.size()}, offset, n, out);
      break;
    case Command::WriteSettings:
      status = writeFrom({settings_.data(), settings_.size()}, offset, n, payload);
      break;
    case Command::ReadKeyTable:
      status = readInto({keyTable_.data(), keyTableSize}, offset, n, out);
      break;
    case Command::WriteKeyTable:
      // Offsets of other banks lie past 512: this keyboard has only bank 0.
      status = writeFrom({keyTable_.data(), keyTableSize}, offset, n, payload);
      break;
    case Command::ReadLedSlots:
      status = readInto({ledSlots_.data(), ledSize}, offset, n, out);
      break;
    case Command::WriteCustomColours:
      status = writeFrom({colours_.data(), colours_.size()}, offset, n, payload);
      break;
    case Command::StreamFrame:
      status = writeFrom({frame_.data(), frame_.size()}, offset, n, payload);
      break;
    case Command::WriteMacros:
      status = writeFrom({macros_.data(), std::min(macros_.size(), info_.macroCapacity())}, offset, n, payload);
      break;
    case Command::WriteFixedChunks:
      status = n > protocol::kMaxPayload ? protocol::kStatusRejected : kStatusOk;  // mouse data: not kept
      break;
    case Command::ReadStatus:
      status = readInto({status_.data(), status_.size()}, offset, n, out);
      break;
    case Command::LightControlOn:
      lightControl_ = true;
      break;
    case Command::LinkQuery:
      out[0] = viaReceiver ? 0xFF : 0x00;
      break;
    default:
      status = protocol::kStatusFailed;
      break;
  }
  if (wrongEcho_) {
    reply[protocol::kCodeByte] = static_cast<uint8_t>(code ^ 0xFF);
    device.reply(reply);
  }
  device.reply(reply);
}

void KeyboardFirmware::setForcedStatus(uint8_t status) {
  std::lock_guard lock(mutex_);
  forcedStatus_ = status;
}

void KeyboardFirmware::setFaultAfter(std::size_t requests, transport::VirtualFault fault) {
  std::lock_guard lock(mutex_);
  faultCountdown_ = requests;
  pendingFault_ = fault;
}

void KeyboardFirmware::setPoweredOn(bool on) {
  std::lock_guard lock(mutex_);
  poweredOn_ = on;
}

void KeyboardFirmware::setBatteryLevel(uint8_t level) {
  std::lock_guard lock(mutex_);
  status_[4] = level;
}

void KeyboardFirmware::setKeyCount(uint8_t count) {
  std::lock_guard lock(mutex_);
  info_.bytes[5] = count;
}

void KeyboardFirmware::setMacroUnits(uint8_t units) {
  std::lock_guard lock(mutex_);
  info_.bytes[6] = units;
  macros_.assign(std::size_t{units} * protocol::kMacroUnit, 0);
}

void KeyboardFirmware::setActiveProfile(uint8_t profile) {
  std::lock_guard lock(mutex_);
  settings_[0] = profile;
}

void KeyboardFirmware::setUsbLatency(bool on) {
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  {
    std::lock_guard lock(mutex_);
    cable = cable_.lock();
    receiver = receiver_.lock();
  }
  for (auto& d : {cable, receiver})
    if (d) d->setReplyDelay(on ? 1 : 0);
}

void KeyboardFirmware::sendUsage(uint16_t usage) {
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  {
    std::lock_guard lock(mutex_);
    cable = cable_.lock();
    receiver = receiver_.lock();
  }
  const uint8_t report[] = {kConsumerReportId, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)};
  for (auto& d : {cable, receiver})
    if (d && d->present()) d->sendInputReport(report);
}

void KeyboardFirmware::switchProfileOnDevice(uint8_t profile) {
  const uint8_t p = static_cast<uint8_t>(profile & 0x0F);
  {
    std::lock_guard lock(mutex_);
    settings_[0] = p;
  }
  sendUsage(static_cast<uint16_t>(0x1000 | p));
}

protocol::DeviceInfoBlock KeyboardFirmware::info() const {
  std::lock_guard lock(mutex_);
  return info_;
}

std::vector<uint8_t> KeyboardFirmware::keyTable() const {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min<std::size_t>(info_.tableLength(), keyTable_.size());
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
  if (at + block.size() <= settings_.size()) std::copy_n(settings_.begin() + at, block.size(), block.begin());
  return block;
}

void KeyboardFirmware::setSettingsBlock(uint8_t profile, const keyboard::KeyboardSettingsBlock& block) {
  std::lock_guard lock(mutex_);
  const std::size_t at = keyboard::settingsOffset(profile);
  if (at + block.size() <= settings_.size()) std::copy(block.begin(), block.end(), settings_.begin() + at);
}

std::vector<uint8_t> KeyboardFirmware::macroMemory() const {
  std::lock_guard lock(mutex_);
  return macros_;
}

std::vector<uint8_t> KeyboardFirmware::customColours(uint8_t group) const {
  std::lock_guard lock(mutex_);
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

int KeyboardFirmware::accessDepth() const {
  std::lock_guard lock(mutex_);
  return accessDepth_;
}

std::vector<FirmwareRequest> KeyboardFirmware::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void KeyboardFirmware::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void KeyboardInterfaceModel::onReport(transport::VirtualDevice& device, std::span<const uint8_t> report,
                                      bool outputReport) {
  // The command collection talks through written reports; SET_REPORT is not part of it.
  if (outputReport || report.empty() || report[0] != protocol::kCommandReportId) return;
  firmware_->handle(device, report, viaReceiver_);
}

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
  auto device = plugVirtualDevice(receiver ? "keyboard-receiver" : "keyboard",
                                  std::make_shared<KeyboardInterfaceModel>(firmware, receiver));
  if (device) firmware->attach(device, receiver);
  return device;
}

}  // namespace zarvix::sim
