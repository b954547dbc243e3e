// Garbage replies for the keyboard's reading commands: whatever the device answers, the
// command layer must not write past the buffers it was given, and the decoders must not
// read past the block they were handed.
//
// Input: byte 0 picks cable or receiver; then one reply per request, each as
// [control][length][status][payload...]: control bit 0 echoes the request's code,
// bit 1 answers 0xAA instead; length is the reply's size (taken modulo 65).

#include "protocol/command_channel.h"
#include "keyboard/keyboard_records.h"
#include "keyboard/keyboard_tables.h"
#include "sim/virtual_catalogue.h"
#include "transport/virtual_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using namespace zarvix;

class ScriptedReplies final : public transport::VirtualDeviceModel {
 public:
  ScriptedReplies(const uint8_t* data, std::size_t size) : data_(data, data + size) {}

  void onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) override {
    if (outputReport) return;
    std::lock_guard lock(mutex_);
    uint8_t reply[64] = {};
    reply[0] = 0x04;
    // Once the script runs out the keyboard answers plainly, so no read waits for a time-out.
    const uint8_t control = next(0x01);
    std::size_t length = next(64) % 65;
    if (control & 0x01) reply[3] = report.size() > 3 ? report[3] : 0;
    if (control & 0x02) reply[3] = 0xAA;
    reply[4] = next(0);
    reply[5] = next(0);
    reply[6] = next(0);
    reply[7] = next(0);
    for (std::size_t i = 8; i < 64 && pos_ < data_.size(); ++i) reply[i] = next(0);
    if (length == 0) length = 1;
    device.reply(std::span<const uint8_t>(reply, length));
    // The exchange reads twice when the first reply does not echo: give it a second one
    // rather than let it wait out its time-out.
    const bool echoed = length > 3 && report.size() > 3 && (reply[3] == report[3] || reply[3] == 0xAA);
    if (!echoed) device.reply(std::span<const uint8_t>(reply, length));
  }

 private:
  uint8_t next(uint8_t fallback) { return pos_ < data_.size() ? data_[pos_++] : fallback; }
  std::mutex mutex_;
  std::vector<uint8_t> data_;
  std::size_t pos_ = 0;
};

constexpr uint8_t kGuard = 0xC5;
constexpr std::size_t kGuardSize = 64;

// A buffer of `size` usable bytes with guard bytes after it.
struct Guarded {
  explicit Guarded(std::size_t size) : bytes(size + kGuardSize, kGuard), size(size) {}
  std::span<uint8_t> usable() { return std::span<uint8_t>(bytes).first(size); }
  void check(const char* what) const {
    for (std::size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != kGuard) {
        std::fprintf(stderr, "%s wrote past its buffer at %zu\n", what, i);
        std::abort();
      }
    }
  }
  std::vector<uint8_t> bytes;
  std::size_t size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool receiver = data[0] & 1;

  // The decoders on raw bytes.
  protocol::DeviceInfoBlock raw;
  std::memcpy(raw.bytes.data(), data, std::min(size, raw.bytes.size()));
  (void)raw.modelCode();
  (void)raw.lowestDpi();
  const keyboard::DecodedSettings decoded = keyboard::decodeSettings(std::span<const uint8_t>(data, size));
  if (decoded.brightness > 4 || decoded.speed > 4) std::abort();

  auto model = std::make_shared<ScriptedReplies>(data + 1, size - 1);
  sim::plugVirtualDevice(receiver ? "keyboard-receiver" : "keyboard", model);
  transport::HidChannel channel;
  const bool opened =
      receiver ? channel.receiverDevice().open("virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04", true, true,
                                               true, false)
               : channel.wiredDevice().open("virtual:keyboard#vid_320f&pid_505b&mi_01&col04", true, true, true, false);
  if (!opened) std::abort();
  channel.setMode(receiver ? 2 : 1);
  channel.setOpen(true);
  protocol::CommandChannel commands(channel);

  keyboard::DeviceTables tables;
  keyboard::readDeviceTables(commands, tables);
  if (channel.tableLength() > protocol::kMaxTableBytes) std::abort();

  Guarded active(1);
  commands.readSettings(active.usable(), 0);
  active.check("readSettings(1)");
  Guarded block(keyboard::kSettingsBlockSize);
  commands.readSettings(block.usable(), keyboard::settingsOffset(static_cast<uint8_t>(active.bytes[0] & 0x0F)));
  block.check("readSettings(26)");
  (void)keyboard::decodeSettings(block.usable());

  Guarded keys(channel.tableLength());
  commands.readKeyTable(keys.usable());
  keys.check("readKeyTable");
  Guarded leds(channel.tableLength() / 3);
  commands.readLedSlots(leds.usable());
  leds.check("readLedSlots");
  const std::vector<keyboard::KeyCode> defaults = {{0x20, 0, 0x29}, {0x20, 0, 0x04}, {0, 0, 0}};
  const keyboard::SlotMaps maps = keyboard::buildSlotMaps(defaults, keys.usable(), leds.usable(), 255);
  for (uint8_t slot : maps.keySlots)
    if (slot != keyboard::kNoSlot && std::size_t{slot} * 3 >= keys.size) std::abort();

  Guarded status(protocol::kStatusSize);
  commands.readStatus(status.usable(), 0);
  status.check("readStatus");
  commands.linkQuery();

  transport::VirtualBus::instance().unplugAll();
  return 0;
}
