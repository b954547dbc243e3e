/*
 * Tests LightingControl, which keeps one lighting value and writes it into the mouse, keyboard and
 * mouse pad through lightingControl. It sends LightControlOn to the keyboard, announces
 * status-button changes on a registered bus message, and takes other programs' requests on that
 * same message. The fixture builds the devices and opens a second bus connection that listens like
 * another program, recording each announcement and each status text. LightControlOn is counted on
 * the keyboard's simulated firmware, whose request log SetUp empties as its last step.
 */
#include "routing/lighting_control.h"

#include "device/zarvix_usb_device.h"
#include "protocol/command_report.h"
#include "platform/ipc_bus.h"
#include "platform/pump_until.h"
#include "shell/registered_messages.h"
#include "sim/keyboard_firmware.h"
#include "support/device_writes.h"
#include "transport/virtual_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace zarvix::shell {
namespace {

using device::DeviceKind;

// Path of the keyboard's command interface slot; SetUp asserts that attaching it succeeds once the
// virtual keyboard is plugged.
constexpr const char* kKeyboardCommand = "virtual:keyboard#vid_320f&pid_505b&mi_01&col04";

// Processes on one bus run at once: the announcement carries this process's own name.
QString announcementName() {
  // The listener and the control both register this same name, so the listener hears the message
  // number the control sends on. With process ID 4242 the name is the base name followed by "
  // #4242".
  return QLatin1String(kMsgEBF16Name) + QStringLiteral(" #%1").arg(QCoreApplication::applicationPid());
}

// A cable keyboard on the virtual firmware, a mouse, a mouse pad and a headset. The
// listener stands for another program on the session bus.
class LightingControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run under dbus-run-session";
    firmware = std::make_shared<sim::KeyboardFirmware>();
    cable = sim::plugVirtualKeyboard(false, firmware);
    device::InterfaceSlot slot;
    slot.typeCode = device::kKeyboardWired;
    slot.role = device::kRoleCommand;
    slot.path = kKeyboardCommand;
    keyboard->setIdentity(slot);
    ASSERT_TRUE(keyboard->attachCommandInterface(slot));
    // The other three devices get only a type code and no command interface, so the firmware log
    // reflects the keyboard alone.
    setKind(*mouse, device::kMouseWired);
    setKind(*pad, device::kMousePad);
    setKind(*headset, device::kHeadset);

    // A second connection under its own name lets the listener receive announcements over the
    // session bus like a separate program.
    listenerConnection = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("routing-lighting-listener")));
    listener = std::make_unique<platform::IpcBus>(*listenerConnection);
    const uint heard = listener->registerMessage(announcementName());
    // Messages with any other number are ignored; each heard one is stored as its (wParam, lParam)
    // pair.
    QObject::connect(listener.get(), &platform::IpcBus::messageReceived, [this, heard](uint m, quintptr w, qintptr l) {
      if (m == heard) announcements.emplace_back(w, l);
    });
    ours = std::make_unique<platform::IpcBus>();
    // The callback hands over the devices with their kinds in the order mouse, keyboard, mouse
    // pad, headset. It captures this, so TearDown resets the control first.
    control = std::make_unique<routing::LightingControl>(*ours, ours->registerMessage(announcementName()), [this] {
      return std::vector<routing::DeviceOfKind>{{mouse.get(), DeviceKind::Mouse},
                                       {keyboard.get(), DeviceKind::Keyboard},
                                       {pad.get(), DeviceKind::MousePad},
                                       {headset.get(), DeviceKind::Headset}};
    });
    QObject::connect(control.get(), &routing::LightingControl::statusTextChanged, [this](const QString& t) { texts << t; });
    // Drops what the keyboard asked of the firmware while being attached and while the control was
    // built, so each test counts from zero.
    firmware->clearRequests();
  }
  void TearDown() override {
    // control is built on *ours and listener on *listenerConnection, so each is reset before what
    // it was built on. The named connection is then closed by name, and the keyboard goes before
    // the virtual devices are unplugged.
    control.reset();
    ours.reset();
    listener.reset();
    listenerConnection.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("routing-lighting-listener"));
    keyboard.reset();
    transport::VirtualBus::instance().unplugAll();
  }

  static void setKind(device::CZarvixUSBDevice& d, std::uint16_t typeCode) {
    device::InterfaceSlot slot;
    slot.typeCode = typeCode;
    d.setIdentity(slot);
  }
  // The command is queued on the keyboard: counted once the keyboard has answered.
  int lightingCommands() const {
    // Waits until the keyboard has answered its queued writes before reading the log; repeated
    // LightControlOn requests each count.
    EXPECT_TRUE(test_support::writesAnswered(*keyboard));
    const auto requests = firmware->requests();
    return int(std::count_if(requests.begin(), requests.end(), [](const sim::FirmwareRequest& r) {
      return r.code == std::uint8_t(protocol::Command::LightControlOn);
    }));
  }
  // The headset is left out: the first test shows its value stays 1 while the others change.
  std::vector<int> controlled() const {
    return {mouse->lightingControl(), keyboard->lightingControl(), pad->lightingControl()};
  }
  bool heardAll(std::size_t n) {
    // Pumps the event loop for up to 2000 ms and returns false if fewer than n announcements have
    // arrived by then.
    return platform::pumpUntil([&] { return announcements.size() >= n; }, 2000);
  }

  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable;
  std::unique_ptr<device::CZarvixUSBDevice> keyboard = std::make_unique<device::CZarvixUSBDevice>();
  std::unique_ptr<device::CZarvixUSBDevice> mouse = std::make_unique<device::CZarvixUSBDevice>();
  std::unique_ptr<device::CZarvixUSBDevice> pad = std::make_unique<device::CZarvixUSBDevice>();
  std::unique_ptr<device::CZarvixUSBDevice> headset = std::make_unique<device::CZarvixUSBDevice>();
  std::unique_ptr<QDBusConnection> listenerConnection;
  std::unique_ptr<platform::IpcBus> listener, ours;
  std::unique_ptr<routing::LightingControl> control;
  std::vector<std::pair<quintptr, qintptr>> announcements;
  QStringList texts;
};

// From 1, the first click sets every controlled device to 0 without a keyboard command, and the
// second sets them back to 1 with exactly one LightControlOn. Each click is announced as wParam 1
// with the new value as lParam, giving {1, 0} then {1, 1}.
TEST_F(LightingControlTest, TwoClicksAnnounceOffThenOnAndOnlyTheSecondTellsTheKeyboard) {
  EXPECT_EQ(control->value(), 1);
  control->toggleFromStatusButton();
  EXPECT_EQ(control->value(), 0);
  EXPECT_EQ(controlled(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(headset->lightingControl(), 1) << "headsets have no lighting control";
  EXPECT_EQ(lightingCommands(), 0);

  control->toggleFromStatusButton();
  EXPECT_EQ(control->value(), 1);
  EXPECT_EQ(controlled(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(lightingCommands(), 1);
  EXPECT_TRUE(firmware->lightControl());

  ASSERT_TRUE(heardAll(2));
  EXPECT_EQ(announcements, (std::vector<std::pair<quintptr, qintptr>>{{1, 0}, {1, 1}}));
  EXPECT_EQ(texts, (QStringList{QStringLiteral("%[light_control_off]"), QStringLiteral("%[light_control_on]")}));
}

TEST_F(LightingControlTest, RequestsOfOtherProgramsSetTheValueWithoutAnnouncingIt) {
  struct Case {
    quintptr wParam;
    qintptr lParam;
    bool taken;
    int value;
  };
  // Trace from 1: (1, 0) is taken and sets 0, while (1, 2), (0, 1) and (2, 1) are refused and
  // leave 0. (1, 1) sets 1, (1, -1) is refused, and the last (1, 0) sets 0 again; only wParam 1
  // with lParam 0 or 1 is taken.
  const Case cases[] = {{1, 0, true, 0}, {1, 2, false, 0},  {0, 1, false, 0}, {2, 1, false, 0},
                        {1, 1, true, 1}, {1, -1, false, 1}, {1, 0, true, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(control->takeRequest(c.wParam, c.lParam), c.taken) << c.wParam << "," << c.lParam;
    EXPECT_EQ(control->value(), c.value) << c.wParam << "," << c.lParam;
    EXPECT_EQ(controlled(), std::vector<int>(3, c.value)) << c.wParam << "," << c.lParam;
  }
  // Only the change to 1 at (1, 1) sent a LightControlOn; the changes to 0 sent none.
  EXPECT_EQ(lightingCommands(), 1);
  // A taken request updates the status text even though it is not announced.
  EXPECT_EQ(control->statusText(), QStringLiteral("%[light_control_off]"));
  // The bus keeps one sender's messages in order: once the toggle's announcement is
  // heard, any the requests made would have come before it.
  control->toggleFromStatusButton();
  ASSERT_TRUE(heardAll(1));
  EXPECT_EQ(announcements, (std::vector<std::pair<quintptr, qintptr>>{{1, 1}}));
}

TEST_F(LightingControlTest, ResumeHandsBackTheValueFromBeforeTheSuspend) {
  // Runs for 1, then 0: suspend forces all three devices to 0, resume restores the earlier value,
  // and only resuming to 1 sends one LightControlOn.
  for (int before : {1, 0}) {
    control->takeRequest(1, before);
    ASSERT_TRUE(test_support::writesAnswered(*keyboard));
    firmware->clearRequests();
    control->suspend();
    EXPECT_FALSE(control->awake());
    EXPECT_EQ(controlled(), (std::vector<int>{0, 0, 0})) << before;
    control->resume();
    EXPECT_TRUE(control->awake());
    EXPECT_EQ(controlled(), std::vector<int>(3, before)) << before;
    EXPECT_EQ(lightingCommands(), before) << before;
  }
}

TEST_F(LightingControlTest, AChangeWhileAsleepWaitsForTheResume) {
  control->suspend();
  firmware->clearRequests();
  // Both requests come while asleep: the value ends at 1, yet the devices keep 0 until resume
  // applies the last value once.
  control->takeRequest(1, 0);
  control->takeRequest(1, 1);
  EXPECT_EQ(control->value(), 1);
  EXPECT_EQ(controlled(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(lightingCommands(), 0) << "nothing is sent to a sleeping keyboard";
  control->resume();
  EXPECT_EQ(controlled(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(lightingCommands(), 1);
}

}  // namespace
}  // namespace zarvix::shell
