/*
 * Checks how virtual devices are chosen from the environment variable named by
 * kVirtualDevicesVariable and how they then show up. parseVirtualSelection turns the variable's
 * text into known names and unknown words. plugVirtualDevicesFromEnvironment plugs the chosen
 * devices onto the process-wide VirtualBus, where the HID enumerator lists them. The tests then
 * open the plugged paths with HidDevice, HidChannel and CommandChannel to check each interface's
 * usage and that each name runs its own model. The fixture unsets the variable and unplugs
 * everything after each test, because both are shared by the whole process.
 */
#include "sim/virtual_catalogue.h"

#include "protocol/command_channel.h"
#include "sim/virtual_devices.h"
#include "transport/hid_channel.h"
#include "transport/hid_enumerator.h"
#include "transport/hid_path_identity.h"
#include "transport/virtual_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace zarvix::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Names are trimmed and lower-cased, and repeats are dropped in first-seen order. Empty items
// vanish, and misspelt words go to unknown instead of names. none adds nothing, even next to real
// names. all expands to the six names in catalogue order.
TEST(VirtualSelection, ParsesNamesListsAndAll) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
    std::vector<std::string> unknown;
  } cases[] = {
      {"", {}, {}},
      {"keyboard,mouse", {"keyboard", "mouse"}, {}},
      {" Keyboard , HEADSET ,, keyboard", {"keyboard", "headset"}, {}},
      {"keybaord,mouse", {"mouse"}, {"keybaord"}},
      {"none", {}, {}},
      {"None, mouse", {"mouse"}, {}},
      {"all",
       {"keyboard", "keyboard-receiver", "mouse", "mouse-receiver", "mousepad", "headset"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto selection = parseVirtualSelection(c.text);
    EXPECT_EQ(selection.names, c.names);
    EXPECT_EQ(selection.unknown, c.unknown);
  }
}

// Resets the two pieces of process-wide state the tests change, so that one test's selection never
// leaks into the next.
class VirtualDevicesFromEnvironment : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv(kVirtualDevicesVariable);
    transport::VirtualBus::instance().unplugAll();
  }
};

TEST_F(VirtualDevicesFromEnvironment, AppearWithTheIdentityOfTheRealInterfaces) {
  ::setenv(kVirtualDevicesVariable, "all", 1);
  // With all selected, six devices must come back, one per catalogue name.
  auto plugged = plugVirtualDevicesFromEnvironment();
  ASSERT_EQ(plugged.size(), 6u);

  // Both roots point at paths that do not exist, so no real device tree is read and the paths
  // listed below are the plugged virtual interfaces.
  transport::HidEnumerator enumerator(transport::HidRoots{"/nonexistent", "/nonexistent"});
  ASSERT_TRUE(enumerator.enumerate());
  std::vector<std::string> commandInterfaces;
  for (const auto& path : enumerator.paths()) {
    transport::HidDevice device;
    // Opened without write access, only to read the interface's capabilities.
    ASSERT_TRUE(device.open(path, true, false, true, false)) << path;
    // Only interfaces with usage page 0xFF1C and usage 0x92 are collected. The ElementsAre below
    // expects exactly five of them in this order, although six devices are plugged. Any interface
    // of product 0x1630 must instead report usage page 0x000C and usage 0x01.
    if (device.caps()->usagePage == 0xFF1C && device.caps()->usage == 0x92) commandInterfaces.push_back(path);
    if (transport::pathProduct(path) == 0x1630) {
      EXPECT_EQ(device.caps()->usagePage, 0x000C);
      EXPECT_EQ(device.caps()->usage, 0x01);
    }
  }
  EXPECT_THAT(commandInterfaces,
              ElementsAre("virtual:keyboard#vid_320f&pid_505b&mi_01&col04",
                          "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04",
                          "virtual:mouse#vid_320f&pid_221c&mi_01&col04",
                          "virtual:mouse-receiver#vid_320f&pid_221d&mi_01&col04",
                          "virtual:mousepad#vid_320f&pid_1004&mi_01&col04"));
}

// A wired-mode channel to the plugged mouse sends one report with code 0x03 and expects that code
// back at byte 3.
TEST_F(VirtualDevicesFromEnvironment, EchoModelAnswersAnExchange) {
  ::setenv(kVirtualDevicesVariable, "mouse", 1);
  ASSERT_EQ(plugVirtualDevicesFromEnvironment().size(), 1u);
  transport::HidChannel channel;
  ASSERT_TRUE(channel.wiredDevice().open("virtual:mouse#vid_320f&pid_221c&mi_01&col04", true, true, true, false));
  channel.setOpen(true);
  uint8_t command[64] = {0x04, 0, 0, 0x03};
  uint8_t reply[64] = {};
  EXPECT_EQ(channel.exchange(command, sizeof command, reply, sizeof reply, nullptr), transport::kExchangeOk);
  EXPECT_EQ(reply[3], 0x03);
}

// Reads the device info block through each path. Both keyboard paths report 126 keys, so the
// receiver reaches the same keyboard model as the cable, while the mouse's model reports 0.
TEST_F(VirtualDevicesFromEnvironment, EveryNameRunsTheModelOfItsTable) {
  ::setenv(kVirtualDevicesVariable, "all", 1);
  ASSERT_EQ(plugVirtualDevicesFromEnvironment().size(), virtualDeviceNames().size());

  // Cable and receiver reach the one keyboard firmware; the mouse still echoes.
  struct Case {
    const char* path;
    bool viaReceiver;
    uint8_t keyCount;
  } cases[] = {
      {"virtual:keyboard#vid_320f&pid_505b&mi_01&col04", false, 126},
      {"virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04", true, 126},
      {"virtual:mouse#vid_320f&pid_221c&mi_01&col04", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    transport::HidChannel channel;
    auto& device = c.viaReceiver ? channel.receiverDevice() : channel.wiredDevice();
    ASSERT_TRUE(device.open(c.path, true, true, true, false));
    // The receiver path needs kSetModeReceiver, and the wired paths use mode 1.
    channel.setMode(c.viaReceiver ? transport::kSetModeReceiver : 1);
    channel.setOpen(true);
    protocol::CommandChannel commands(channel);
    protocol::DeviceInfoBlock info;
    EXPECT_EQ(commands.readDeviceInfo(info), protocol::kCommandOk);
    EXPECT_EQ(info.keyCount(), c.keyCount);
  }
}

// Any text with a non-blank character counts as a request, even none or an unknown name. Only an
// unset, empty or all-blank variable does not.
TEST_F(VirtualDevicesFromEnvironment, RequestedByAnyTextButBlanks) {
  EXPECT_FALSE(virtualDevicesRequested());
  struct Case {
    const char* text;
    bool requested;
  } cases[] = {{"", false}, {" \t ", false}, {"none", true}, {"keyboard", true}, {"toaster", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ::setenv(kVirtualDevicesVariable, c.text, 1);
    EXPECT_EQ(virtualDevicesRequested(), c.requested);
  }
}

// An unset variable, or one holding only unknown names, plugs nothing and leaves the bus empty.
TEST_F(VirtualDevicesFromEnvironment, NothingWhenUnsetOrUnknown) {
  EXPECT_THAT(plugVirtualDevicesFromEnvironment(), IsEmpty());
  ::setenv(kVirtualDevicesVariable, "toaster", 1);
  EXPECT_THAT(plugVirtualDevicesFromEnvironment(), IsEmpty());
  EXPECT_THAT(transport::VirtualBus::instance().present(), IsEmpty());
}

}  // namespace
}  // namespace zarvix::sim
