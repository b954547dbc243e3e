/*
 * Gives channel tests a fixture that plugs one simulated keyboard firmware in twice, once by cable
 * and once behind a receiver, and opens a HidChannel over either path. SetUp plugs both devices,
 * and open() picks the device and mode, sets the open flag and then sends the table length the
 * firmware reports, so open() must run before any command goes out. The firmware logs each
 * request, and packets() and codes() read that log back for assertions. TearDown unplugs
 * everything from the virtual bus so the next test starts with an empty bus.
 */
#pragma once

// A HidChannel opened on the virtual keyboard, by cable or through its receiver, and the
// requests its firmware saw.

#include "protocol/command_channel.h"
#include "sim/keyboard_firmware.h"
#include "transport/virtual_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zarvix::test_support {


// The cable's command collection, col04; the events path is the same interface's col03.
inline constexpr const char* kCableCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
inline constexpr const char* kCableEvents = "virtual:keyboard#vid_320f&pid_505b&mi_01&col03";
inline constexpr const char* kReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";

enum class Via { Cable, Receiver };
// Gives a short label for a Via to use in test messages.
inline const char* viaName(Via via) { return via == Via::Cable ? "cable" : "receiver"; }

using Packets = std::vector<std::pair<int, int>>;  // (length, offset)

class VirtualKeyboardChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    firmware = std::make_shared<sim::KeyboardFirmware>();
    // Both devices share one firmware object, so requests through either path land in the same
    // log.
    cable = sim::plugVirtualKeyboard(false, firmware);
    receiver = sim::plugVirtualKeyboard(true, firmware);
  }
  void TearDown() override { transport::VirtualBus::instance().unplugAll(); }

  void open(Via via) {
    if (via == Via::Cable) {
      ASSERT_TRUE(channel.wiredDevice().open(kCableCommand, true, true, true, false));
      channel.setMode(1);
    } else {
      ASSERT_TRUE(channel.receiverDevice().open(kReceiverCommand, true, true, true, false));
      channel.setMode(transport::kSetModeReceiver);
    }
    channel.setOpen(true);
    // The channel refuses table lengths above 512, so a firmware that reports more fails here.
    ASSERT_TRUE(channel.setTableLength(static_cast<uint16_t>(firmware->info().tableLength())));
  }
  std::shared_ptr<transport::VirtualDevice> device(Via via) { return via == Via::Cable ? cable : receiver; }

  // Gives (length, offset) for each logged request with the given code, in log order.
  Packets packets(uint8_t code) const {
    Packets out;
    for (const auto& r : firmware->requests())
      if (r.code == code) out.emplace_back(r.length, r.offset);
    return out;
  }
  std::vector<uint8_t> codes() const {
    std::vector<uint8_t> out;
    for (const auto& r : firmware->requests()) out.push_back(r.code);
    return out;
  }

  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
  transport::HidChannel channel;
  // Declared after channel because members are built in declaration order, so channel exists when
  // commands binds to it.
  protocol::CommandChannel commands{channel};
};

}  // namespace zarvix::test_support
