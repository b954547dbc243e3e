// Plug commands of a running program, from their text to their effect on the virtual bus.

#include "sim/plug_control.h"

#include "protocol/command_channel.h"
#include "sim/keyboard_firmware.h"
#include "sim/virtual_devices.h"
#include "transport/hid_channel.h"
#include "transport/hid_device.h"
#include "transport/virtual_bus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zarvix::sim {
namespace {

using transport::VirtualBus;

// Command-interface paths of the four virtual devices, opened directly by ask and by the channel
// tests below.
constexpr const char* kMouseCommand = "virtual:mouse#vid_320f&pid_221c&mi_01&col04";
constexpr const char* kKeyboardCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";
constexpr const char* kKeyboardReceiverCommand = "virtual:keyboard-receiver#vid_320f&pid_5088&mi_01&col04";
constexpr const char* kMouseReceiverCommand = "virtual:mouse-receiver#vid_320f&pid_221d&mi_01&col04";

// Parses and applies one command and folds both outcomes into one string for comparison. A parse
// failure comes back as "parse: " followed by the parser's message, and the tests treat an empty
// result as a command that took effect.
std::string apply(const std::string& text) {
  const PlugCommandParse parsed = parsePlugCommand(text);
  if (!parsed.command) return "parse: " + parsed.error;
  return applyPlugCommand(*parsed.command);
}

// Every accepted text must round-trip to its canonical form through plugCommandText. The cases
// show that device and fault words match regardless of case but the verb does not, that exactly
// one space separates the words, and that link-off is taken only for a receiver.
TEST(PlugCommandText, ReadsWhatItWritesAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: refused
    // A part of the parse error that the message must contain. The empty default matches any
    // message, because find of an empty string returns 0.
    const char* errorPart = "";
  } cases[] = {
      {"plug keyboard", "plug keyboard"},
      {"unplug mouse-receiver", "unplug mouse-receiver"},
      {"fault headset stall", "fault headset stall"},
      {"fault Keyboard-Receiver LINK-OFF", "fault keyboard-receiver link-off"},
      {"fault mouse-receiver link-off", "fault mouse-receiver link-off"},
      {"fault mouse none", "fault mouse none"},
      {"", nullptr, "not a plug command"},
      {"plug", nullptr, "not a plug command"},
      {"plug keyboard mouse", nullptr, "not a plug command"},
      {"fault keyboard", nullptr, "not a plug command"},
      {"PLUG keyboard", nullptr, "not a plug command"},
      {"plug toaster", nullptr, "unknown virtual device \"toaster\""},
      {"plug  keyboard", nullptr, "not a plug command"},
      {"fault keyboard melt", nullptr, "unknown fault \"melt\""},
      {"fault keyboard link-off", nullptr, "behind a receiver; keyboard is none"},
      {"fault mousepad link-off", nullptr, "receivers: keyboard-receiver, mouse-receiver"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PlugCommandParse parsed = parsePlugCommand(c.text);
    if (c.canonical) {
      ASSERT_TRUE(parsed.command) << parsed.error;
      EXPECT_EQ(plugCommandText(*parsed.command), c.canonical);
    } else {
      EXPECT_FALSE(parsed.command);
      EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    }
  }
}

// After every test, unplugs all devices and switches both receiver links back on. The bus is a
// singleton, and a link left off would survive into the next test, since link state outlasts
// unplugging, as the link-off test shows.
class PlugControlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    VirtualBus::instance().unplugAll();
    setVirtualLinkUp("keyboard-receiver", true);
    setVirtualLinkUp("mouse-receiver", true);
  }

  // One report of `code` written to the interface and its reply, if one comes in time.
  static std::optional<std::vector<uint8_t>> ask(const char* path, uint8_t code, int timeoutMs = 200) {
    // The same timeout bounds both the write and the read. Any failure, including no reply in
    // time, yields nullopt, which lets the fault cases tell a missing reply from a short or wrong
    // one.
    transport::HidDevice device;
    if (!device.open(path, true, true, true, false)) return std::nullopt;
    uint8_t request[64] = {0x04, 0, 0, code};
    std::size_t n = 0;
    if (!device.write(request, sizeof request, &n, timeoutMs)) return std::nullopt;
    uint8_t reply[64] = {};
    if (!device.read(reply, sizeof reply, &n, timeoutMs)) return std::nullopt;
    // The reply is cut to the byte count the read reported, so a short reply shows up as a shorter
    // vector.
    return std::vector<uint8_t>(reply, reply + n);
  }
};

// Plugging a device that is already present keeps the very same object, which is checked by
// pointer equality. Unplugging marks that object absent and removes it from find, and a second
// unplug still succeeds. A fault needs a plugged device.
TEST_F(PlugControlTest, PlugAndUnplugAreIdempotent) {
  EXPECT_EQ(apply("plug keyboard"), "");
  const auto first = VirtualBus::instance().find("keyboard");
  ASSERT_TRUE(first && first->present());
  EXPECT_EQ(apply("plug keyboard"), "");
  EXPECT_EQ(VirtualBus::instance().find("keyboard"), first) << "a present device stays as it is";

  EXPECT_EQ(apply("unplug keyboard"), "");
  EXPECT_FALSE(first->present());
  EXPECT_EQ(VirtualBus::instance().find("keyboard"), nullptr);
  EXPECT_EQ(apply("unplug keyboard"), "");

  EXPECT_EQ(apply("fault keyboard stall"), "keyboard is not plugged");
}

// Sets each fault kind in turn on one plugged mouse and checks it with one request of code 0x03.
// With no fault, the mouse's reply is 64 bytes with that code at byte 3.
TEST_F(PlugControlTest, EachFaultKindReachesTheDevice) {
  ASSERT_EQ(apply("plug mouse"), "");
  struct Case {
    const char* fault;
    bool (*holds)(const std::optional<std::vector<uint8_t>>& reply);
  } cases[] = {
      {"no-answer", [](const auto& r) { return !r.has_value(); }},
      {"wrong-echo", [](const auto& r) { return r && r->size() == 64 && (*r)[3] != 0x03; }},
      {"short", [](const auto& r) { return r && r->size() == transport::kShortReplyLength; }},
      {"none", [](const auto& r) { return r && r->size() == 64 && (*r)[3] == 0x03; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(apply(std::string("fault mouse ") + c.fault), "");
    EXPECT_TRUE(c.holds(ask(kMouseCommand, 0x03)));
  }
  // Stall is checked on its own because, besides not answering, the device must not take the
  // report at all, so reportsTaken must stay unchanged.
  const uint64_t reportsBeforeStall = VirtualBus::instance().find("mouse")->reportsTaken();
  ASSERT_EQ(apply("fault mouse stall"), "");
  EXPECT_FALSE(ask(kMouseCommand, 0x03));
  EXPECT_EQ(VirtualBus::instance().find("mouse")->reportsTaken(), reportsBeforeStall) << "a stall takes nothing";

  // After one request the device is no longer present, and a fault then fails as it would for an
  // unplugged mouse until the mouse is plugged again.
  ASSERT_EQ(apply("fault mouse vanish"), "");
  ask(kMouseCommand, 0x03);
  EXPECT_FALSE(VirtualBus::instance().find("mouse")->present());
  EXPECT_EQ(apply("fault mouse none"), "mouse is not plugged");
  EXPECT_EQ(apply("plug mouse"), "") << "a vanished device can be plugged again";
  EXPECT_TRUE(ask(kMouseCommand, 0x03));
}

// Link-off on the keyboard receiver powers off the shared keyboard model, so the keyboard answers
// neither through the receiver nor on its own cable path. That state outlasts unplugging and
// replugging the receiver, and only fault none lifts it.
TEST_F(PlugControlTest, LinkOffSwitchesTheKeyboardOffBehindItsReceiverUntilNone) {
  ASSERT_EQ(apply("plug keyboard-receiver"), "");
  ASSERT_EQ(apply("plug keyboard"), "");
  transport::HidChannel channel;
  ASSERT_TRUE(channel.receiverDevice().open(kKeyboardReceiverCommand, true, true, true, false));
  channel.setMode(transport::kSetModeReceiver);
  channel.setOpen(true);
  protocol::CommandChannel commands(channel);
  ASSERT_TRUE(commands.linkQuery());

  ASSERT_EQ(apply("fault keyboard-receiver link-off"), "");
  EXPECT_FALSE(commands.linkQuery());
  EXPECT_EQ(commands.beginAccess(), protocol::kCommandDeviceAbsent);
  EXPECT_FALSE(ask(kKeyboardCommand, 0x01)) << "a keyboard switched off answers nothing on its cable either";

  // The keyboard stays off while its receiver is out and back.
  channel.receiverDevice().close();
  ASSERT_EQ(apply("unplug keyboard-receiver"), "");
  ASSERT_EQ(apply("plug keyboard-receiver"), "");
  ASSERT_TRUE(channel.receiverDevice().open(kKeyboardReceiverCommand, true, true, true, false));
  EXPECT_FALSE(commands.linkQuery());

  ASSERT_EQ(apply("fault keyboard-receiver none"), "");
  EXPECT_TRUE(commands.linkQuery());
  EXPECT_EQ(commands.beginAccess(), protocol::kCommandOk);
  EXPECT_TRUE(sharedVirtualKeyboard()->poweredOn());
}

// Behind the mouse receiver, link-off does not show up as a missing reply. The reply carries
// kReceiverAbsentMarker at byte 3 in place of the echoed code.
TEST_F(PlugControlTest, LinkOffBehindTheMouseReceiverAnswersAsAnAbsentDevice) {
  ASSERT_EQ(apply("plug mouse-receiver"), "");
  ASSERT_EQ(apply("fault mouse-receiver link-off"), "");
  auto reply = ask(kMouseReceiverCommand, 0x03);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], transport::kReceiverAbsentMarker);

  ASSERT_EQ(apply("fault mouse-receiver none"), "");
  reply = ask(kMouseReceiverCommand, 0x03);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[3], 0x03);
}

}  // namespace
}  // namespace zarvix::sim
