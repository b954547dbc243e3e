// Connections by cable and receiver: attachment, switching, link checks and loss.

#include "device_manager/device_list_fixture.h"

#include "core/debug_log.h"
#include "sim/virtual_catalogue.h"
#include "transport/virtual_bus.h"
#include "ui/container.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace zarvix::shell::testing {
namespace {

using controls::kEntryConnectTimer;
using controls::kEntryLinkCheckTimer;
using controls::kEntryLinkQueryTimer;
using controls::kEntryPowerTimer;
using device::CZarvixUSBDevice;
using device::DeviceKind;
using transport::ChannelMode;

// Entry indexes in the device list: the mouse entry is 0 and the keyboard 1; later entries are
// added after these.
constexpr int kMouse = 0, kKeyboard = 1;

// Counts a line in a log snapshot taken before capture was turned off.
long countLines(const std::vector<std::string>& lines, const char* line) {
  return std::count(lines.begin(), lines.end(), std::string(line));
}

// The keyboard's two interfaces are attached. The cable opens a wired channel with 56-byte chunks
// and starts the cable input thread. The entry is shown and selected at once, without a link
// check.
TEST_F(DeviceListTest, KeyboardCableOpensWiredAndShowsItsSelectedEntry) {
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  plugAndAttach("keyboard", 0, 1);
  CZarvixUSBDevice* keyboard = devices->deviceOfEntry(kKeyboard);
  EXPECT_TRUE(entry(kKeyboard)->entryVisible());
  EXPECT_TRUE(entry(kKeyboard)->isSelected());
  EXPECT_EQ(devices->selectedDevice(), keyboard);
  EXPECT_FALSE(controlVisible(kNoDeviceName));
  EXPECT_TRUE(keyboard->commandChannel().isOpen());
  EXPECT_TRUE(keyboard->commandChannel().wiredDevice().isOpen());
  EXPECT_EQ(keyboard->commandChannel().mode(), ChannelMode::Wired);
  EXPECT_EQ(keyboard->commandChannel().chunkSize(), 56);
  EXPECT_TRUE(keyboard->inputThreadRunning(CZarvixUSBDevice::Connection::Cable));
  EXPECT_EQ(entry(kKeyboard)->entryTimerInterval(kEntryConnectTimer), 500);
  EXPECT_EQ(windowShown, 2) << "every attachment shows the window";
  EXPECT_EQ(devices->entryCount(), 2);

  unplugAndDetach("keyboard", 0, 1);
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_FALSE(entry(kKeyboard)->entryVisible());
  EXPECT_FALSE(keyboard->commandChannel().isOpen());
  EXPECT_FALSE(keyboard->commandChannel().wiredDevice().isOpen());
  EXPECT_FALSE(keyboard->inputThreadRunning(CZarvixUSBDevice::Connection::Cable));
  EXPECT_TRUE(controlVisible(kNoDeviceName));
  EXPECT_EQ(devices->selectedDevice(), nullptr);
  // Adding and removing are logged once per interface; the loss of the device is logged once.
  EXPECT_EQ(countLines(lines, "添加一个键盘设备"), 2);
  EXPECT_EQ(countLines(lines, "删除一个键盘设备"), 2);
  EXPECT_EQ(countLines(lines, "键盘设备丢失"), 1);
}

// Through the receiver the channel uses 24-byte chunks, and the entry stays hidden until the
// connect timer's link check. A cable then takes over the same entry and device. Removing the
// cable falls back to the receiver, which is still open.
TEST_F(DeviceListTest, MouseMovesFromReceiverToCableAndBackInOneEntry) {
  plugAndAttach("mouse-receiver", 6, 7);
  ProbeDevice* mouse = probe(kMouse);
  transport::HidChannel& channel = mouse->commandChannel();
  EXPECT_FALSE(entry(kMouse)->entryVisible()) << "the link check shows a receiver's device";
  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(channel.mode(), ChannelMode::Receiver);
  EXPECT_EQ(channel.chunkSize(), 24);
  EXPECT_TRUE(mouse->inputThreadRunning(CZarvixUSBDevice::Connection::Receiver));

  fire(kMouse, kEntryConnectTimer);
  EXPECT_EQ(mouse->linkChecks, 1);
  EXPECT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_TRUE(entry(kMouse)->isSelected());
  EXPECT_EQ(mouse->pagesOpened, 1);
  EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryLinkCheckTimer), 2000);
  EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryPowerTimer), 50);

  plugAndAttach("mouse", 4, 5);
  EXPECT_EQ(devices->entryCount(), 2);
  EXPECT_EQ(devices->devices(DeviceKind::Mouse).size(), 1u);
  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(channel.mode(), ChannelMode::Wired);
  EXPECT_EQ(channel.chunkSize(), 56);
  EXPECT_TRUE(channel.wiredDevice().isOpen());
  EXPECT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryConnectTimer), 500);
  EXPECT_TRUE(mouse->inputThreadRunning(CZarvixUSBDevice::Connection::Cable));

  // Capture starts here, so only lines caused by losing the cable are counted.
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  unplugAndDetach("mouse", 4, 5);
  EXPECT_EQ(devices->entryCount(), 2);
  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(channel.mode(), ChannelMode::Receiver);
  EXPECT_EQ(channel.chunkSize(), 24);
  EXPECT_TRUE(channel.receiverDevice().isOpen());
  EXPECT_FALSE(channel.wiredDevice().isOpen());
  EXPECT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryLinkCheckTimer), 2000);
  EXPECT_TRUE(mouse->inputThreadRunning(CZarvixUSBDevice::Connection::Receiver));
  EXPECT_FALSE(mouse->inputThreadRunning(CZarvixUSBDevice::Connection::Cable));

  // The mouse has a power panel: its link is queried, then its power read.
  ASSERT_TRUE(entry(kMouse)->hasEntryTimer(kEntryLinkQueryTimer));
  // One link query leads to one power read, and the query timer is removed once it succeeds.
  const int powerReads = mouse->powerReads;
  fire(kMouse, kEntryLinkQueryTimer);
  EXPECT_EQ(mouse->powerReads, powerReads + 1);
  EXPECT_FALSE(entry(kMouse)->hasEntryTimer(kEntryLinkQueryTimer));
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_EQ(countLines(lines, "鼠标设备丢失"), 1);
  EXPECT_EQ(countLines(lines, "获取2"), 1);
  EXPECT_EQ(countLines(lines, "获取2.4G模式失败"), 0);

  // The receiver goes too: the device is gone.
  unplugAndDetach("mouse-receiver", 6, 7);
  // Without the receiver the channel closes and the entry is hidden.
  EXPECT_FALSE(channel.isOpen());
  EXPECT_FALSE(entry(kMouse)->entryVisible());
  // A link check on a closed channel keeps the entry hidden and removes its own timer.
  fire(kMouse, kEntryLinkCheckTimer);
  EXPECT_FALSE(entry(kMouse)->entryVisible()) << "a closed channel has no link to find";
  EXPECT_FALSE(entry(kMouse)->hasEntryTimer(kEntryLinkCheckTimer));
}

// While the cable is in charge, the plugged receiver stays closed. After the cable is lost, the
// held background worker keeps the receiver from opening, so the test can see frames stop.
// Releasing the worker lets the receiver open and frames resume.
TEST_F(DeviceListTest, ALostCableHandsOverToAReceiverThatOpensOnlyThenAndFramesGoOn) {
  plugAndAttach("mouse", 4, 5);
  fire(kMouse, kEntryConnectTimer);
  ASSERT_TRUE(entry(kMouse)->hasEntryTimer(controls::kEntryFrameTimer));
  plugAndAttach("mouse-receiver", 6, 7);
  transport::HidChannel& channel = probe(kMouse)->commandChannel();
  EXPECT_FALSE(channel.receiverDevice().isOpen()) << "the cable is in charge";

  // The receiver is opened once the cable is gone; the worker is held until nothing is open.
  std::promise<void> release;
  // A shared future is copyable, so the lambda can be copied; the worker blocks until
  // release.set_value.
  probe(kMouse)->runInBackground([gate = release.get_future().share()] { gate.wait(); });
  transport::VirtualBus::instance().unplug("mouse");
  // Both of the cable's interfaces are detached, the second one first.
  window->sendMessage(kDeviceDetach, 5, 0);
  window->sendMessage(kDeviceDetach, 4, 0);
  EXPECT_FALSE(channel.isOpen());
  // The frame timer is removed asynchronously, so the test waits up to 1 s for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !entry(kMouse)->hasEntryTimer(controls::kEntryFrameTimer); }, 1000))
      << "no frames while nothing is open";
  release.set_value();
  settle();

  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(channel.mode(), ChannelMode::Receiver);
  EXPECT_EQ(channel.chunkSize(), 24);
  EXPECT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_TRUE(entry(kMouse)->hasEntryTimer(controls::kEntryFrameTimer)) << "frames go on through the receiver";
  EXPECT_TRUE(entry(kMouse)->hasEntryTimer(kEntryLinkQueryTimer));
  EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryLinkCheckTimer), 2000);
}

// With the link value 0 the receiver reports no mouse. Each connect check keeps the entry hidden,
// opens no page and retries after 3000 ms. Once the link is 1, the next check shows the entry.
TEST_F(DeviceListTest, AReceiverWhoseMouseIsOffKeepsTheEntryHiddenAndRetries) {
  probe(kMouse)->link = 0;
  plugAndAttach("mouse-receiver", 6, 7);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    fire(kMouse, kEntryConnectTimer);
    EXPECT_FALSE(entry(kMouse)->entryVisible());
    EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryConnectTimer), 3000);
    EXPECT_EQ(probe(kMouse)->linkChecks, attempt);
    EXPECT_EQ(probe(kMouse)->pagesOpened, 0);
  }
  EXPECT_TRUE(controlVisible(kNoDeviceName));

  probe(kMouse)->link = 1;  // switched on
  fire(kMouse, kEntryConnectTimer);
  EXPECT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_EQ(probe(kMouse)->pagesOpened, 1);
}

// After falling back to the receiver with no link, the first query runs at once and the rest every
// 50 ms. Queries stop after 26: 25 log one failure line each, and the 26th logs the other line
// once.
TEST_F(DeviceListTest, LinkQueriesAfterASwitchGiveUpAfter26) {
  plugAndAttach("mouse-receiver", 6, 7);
  plugAndAttach("mouse", 4, 5);
  probe(kMouse)->link = 0;
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  unplugAndDetach("mouse", 4, 5);
  ASSERT_TRUE(entry(kMouse)->hasEntryTimer(kEntryLinkQueryTimer));
  const int checksBefore = probe(kMouse)->linkChecks;
  int ticks = 0;
  while (entry(kMouse)->hasEntryTimer(kEntryLinkQueryTimer) && ticks < 100) {
    EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryLinkQueryTimer), ticks == 0 ? 0 : 50);
    fire(kMouse, kEntryLinkQueryTimer);
    ++ticks;
  }
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_EQ(ticks, 26);
  EXPECT_EQ(probe(kMouse)->linkChecks - checksBefore, 26);
  EXPECT_EQ(countLines(lines, "获取2.4G模式失败"), 25);
  EXPECT_EQ(countLines(lines, "获取2"), 1);
}

// The mouse is not selected on showing because the keyboard was visible first; showEntry selects
// it. A failed connect check hides it but keeps the selection. A later failed link check moves the
// selection to the keyboard, closes one secondary window and slows checks to 3000 ms.
TEST_F(DeviceListTest, ALostLinkKeepsTheSelectionAtTheFirstCheckAndMovesItLater) {
  plugAndAttach("keyboard", 0, 1);
  plugAndAttach("mouse-receiver", 6, 7);
  fire(kMouse, kEntryConnectTimer);
  ASSERT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_FALSE(entry(kMouse)->isSelected()) << "the keyboard was visible already";
  devices->showEntry(kMouse, true, true);

  probe(kMouse)->link = 0;
  fire(kMouse, kEntryConnectTimer);
  EXPECT_FALSE(entry(kMouse)->entryVisible());
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(kMouse));
  EXPECT_EQ(secondaryWindowsClosed, 0);

  probe(kMouse)->link = 1;
  fire(kMouse, kEntryConnectTimer);
  ASSERT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(kMouse));

  core::setDebugLogCapture(true);
  probe(kMouse)->link = 0;
  fire(kMouse, kEntryLinkCheckTimer);
  const auto lines = core::debugLogLines();
  core::setDebugLogCapture(false);
  EXPECT_FALSE(entry(kMouse)->entryVisible());
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(kKeyboard));
  EXPECT_EQ(secondaryWindowsClosed, 1);
  EXPECT_EQ(entry(kMouse)->entryTimerInterval(kEntryLinkCheckTimer), 3000);
  // The line checked here is logged once when the link check finds the link lost.
  EXPECT_EQ(countLines(lines, "2.4gcesvdfherhue"), 1);

  // Back in reach: shown again (not selected, the keyboard is), its power read.
  probe(kMouse)->link = 1;
  const int powerReads = probe(kMouse)->powerReads;
  fire(kMouse, kEntryLinkCheckTimer);
  EXPECT_TRUE(entry(kMouse)->entryVisible());
  EXPECT_EQ(devices->selectedDevice(), devices->deviceOfEntry(kKeyboard));
  EXPECT_EQ(probe(kMouse)->powerReads, powerReads + 1);
}

// With no pad present, the headset takes entry 2, catalogue index 3, tab 2 and power index 2. The
// pad that follows gets entry 3 while its catalogue index is 2. Replugging the headset reuses
// entry 2, so the tab count stays 4.
TEST_F(DeviceListTest, AHeadsetBeforeAnyPadGetsTheThirdEntry) {
  plugAndAttach("headset", 10);
  ASSERT_EQ(devices->entryCount(), 3);
  CZarvixUSBDevice* headset = devices->deviceOfEntry(2);
  EXPECT_EQ(devices->devices(DeviceKind::Headset), std::vector<CZarvixUSBDevice*>{headset});
  EXPECT_EQ(headset->catalogueIndex(), 3);
  EXPECT_EQ(headset->kindName(), QStringLiteral("HD"));
  EXPECT_TRUE(entry(2)->entryVisible());
  EXPECT_EQ(entry(2)->selectOption()->bindTabIndex(), 2);
  EXPECT_EQ(entry(2)->powerIndex(), 2);
  EXPECT_EQ(entry(2)->images().normal, QStringLiteral("common/device_ico/hd_device_normal.png"));
  EXPECT_TRUE(headset->commandChannel().isOpen());

  plugAndAttach("mousepad", 8, 9);
  ASSERT_EQ(devices->entryCount(), 4);
  CZarvixUSBDevice* pad = devices->deviceOfEntry(3);
  EXPECT_EQ(pad->catalogueIndex(), 2);
  EXPECT_EQ(entry(3)->images().normal, QStringLiteral("common/device_ico/hard_mp_device_normal.png"));
  // The pad keeps the channel as built.
  EXPECT_EQ(pad->commandChannel().mode(), ChannelMode::Wired);
  EXPECT_EQ(pad->commandChannel().chunkSize(), 24);
  EXPECT_TRUE(pad->inputThreadRunning(CZarvixUSBDevice::Connection::Cable));

  // Lost and back: the same entry.
  unplugAndDetach("headset", 10);
  EXPECT_FALSE(entry(2)->entryVisible());
  plugAndAttach("headset", 10);
  EXPECT_EQ(devices->entryCount(), 4);
  EXPECT_TRUE(entry(2)->entryVisible());
  EXPECT_EQ(window->find<ui::TabLayout>("device_switch")->count(), 4);
}

// Slot 0 is attached before any device exists, so its open fails and the entry stays hidden. Each
// failed slot retries after 500 ms and then 1000 ms. Once the device is plugged, the retries open
// both interfaces without another attach message, and -1 means no retry is pending.
TEST_F(DeviceListTest, AnInterfaceThatDidNotOpenIsTriedAgainUntilItOpensOrIsDetached) {
  attach(0);  // reported, but gone before it could be opened
  attach(1);
  CZarvixUSBDevice* keyboard = devices->deviceOfEntry(kKeyboard);
  EXPECT_FALSE(keyboard->commandChannel().isOpen());
  EXPECT_FALSE(entry(kKeyboard)->entryVisible());
  EXPECT_TRUE(controlVisible(kNoDeviceName));
  EXPECT_EQ(devices->attachRetryInterval(0), 500);
  EXPECT_EQ(devices->attachRetryInterval(1), 500);

  // Still not there at the retry: the next one waits longer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return devices->attachRetryInterval(0) == 1000; }, 3000));

  // There now: the retries open both interfaces, with nobody reporting the slots again.
  ASSERT_TRUE(sim::plugVirtualDevice("keyboard"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard->commandChannel().isOpen(); }, 3000));
  settle();
  EXPECT_TRUE(entry(kKeyboard)->entryVisible());
  EXPECT_EQ(entry(kKeyboard)->entryTimerInterval(controls::kEntryConnectTimer), 500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return keyboard->inputThreadRunning(CZarvixUSBDevice::Connection::Cable); },
                              3000));
  EXPECT_EQ(devices->attachRetryInterval(0), -1);
  EXPECT_EQ(devices->attachRetryInterval(1), -1);

  // A slot detached while its open is on its way, or while it waits for its retry, is
  // not tried again.
  for (bool onItsWay : {true, false}) {
    SCOPED_TRACE(onItsWay ? "open on its way" : "waiting for its retry");
    devices->notePresentPath(4, slotPath(4));
    window->sendMessage(kDeviceAttach, 4, 0);
    if (!onItsWay) {
      settle();
      ASSERT_EQ(devices->attachRetryInterval(4), 500);
    }
    detach(4);
    drainBackground(probe(kMouse));
    EXPECT_EQ(devices->attachRetryInterval(4), -1);
  }

  // A receiver that never opened leaves nothing to switch from: the cable connects.
  ASSERT_TRUE(sim::plugVirtualDevice("mouse"));
  attach(6);
  attach(5);
  attach(4);
  EXPECT_EQ(probe(kMouse)->commandChannel().mode(), ChannelMode::Wired);
  EXPECT_TRUE(probe(kMouse)->commandChannel().wiredDevice().isOpen());
  EXPECT_TRUE(entry(kMouse)->entryVisible());
}

// A keyboard receiver alone opens the keyboard entry in receiver mode while keeping the cable's
// type code. A cable switches the channel to wired, and removing it switches back. Without a power
// panel no link queries are set up, only the 2000 ms link check.
TEST_F(DeviceListTest, KeyboardReceiverReachesTheKeyboardEntryThroughItsCable) {
  plugAndAttach("keyboard-receiver", 2, 3);
  EXPECT_EQ(devices->entryCount(), 2);
  CZarvixUSBDevice* keyboard = devices->deviceOfEntry(kKeyboard);
  EXPECT_TRUE(keyboard->commandChannel().receiverDevice().isOpen());
  EXPECT_EQ(keyboard->commandChannel().mode(), ChannelMode::Receiver);
  EXPECT_EQ(keyboard->identity().typeCode, 1) << "the device keeps the cable identity";
  fire(kKeyboard, kEntryConnectTimer);
  EXPECT_TRUE(entry(kKeyboard)->entryVisible());

  // The cable comes while the receiver is in charge, and leaves again.
  plugAndAttach("keyboard", 0, 1);
  EXPECT_EQ(keyboard->commandChannel().mode(), ChannelMode::Wired);
  unplugAndDetach("keyboard", 0, 1);
  EXPECT_EQ(keyboard->commandChannel().mode(), ChannelMode::Receiver);
  EXPECT_TRUE(keyboard->commandChannel().isOpen());
  // The keyboard has no power panel: no link queries.
  EXPECT_FALSE(entry(kKeyboard)->hasEntryTimer(kEntryLinkQueryTimer));
  EXPECT_EQ(entry(kKeyboard)->entryTimerInterval(kEntryLinkCheckTimer), 2000);
}

}  // namespace
}  // namespace zarvix::shell::testing
