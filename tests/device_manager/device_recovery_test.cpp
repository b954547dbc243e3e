// The program's keyboard object in the device list, against a keyboard that misbehaves:
// it does not answer at connect, its receiver stalls in the middle of a connect or of a
// link check, its cable does not open. The keyboard comes back by itself, the working
// connection stays in use, and the window never waits for the device.

#include "device_manager/device_list_fixture.h"

#include "keyboard/zarvix_keyboard_device.h"
#include "sim/keyboard_firmware.h"
#include "support/event_timing.h"
#include "transport/virtual_bus.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace zarvix::shell::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using controls::kEntryConnectTimer;
using controls::kEntryFrameTimer;
using controls::kEntryLinkCheckTimer;
using transport::ChannelMode;
using transport::VirtualFault;

constexpr int kKeyboard = 1;
constexpr int kCableCommand = 0, kCableEvents = 1, kReceiverCommand = 2, kReceiverEvents = 3;

long long microseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

class RecoveryTest : public DeviceListTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    realKeyboard = true;
    DeviceListTest::SetUp();
    firmware = std::make_shared<sim::KeyboardFirmware>();
  }
  void TearDown() override {
    DeviceListTest::TearDown();
    if (savedDataHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", savedDataHome);
  }

  keyboard::CZarvixKeyboardDevice* keyboard() const {
    return qobject_cast<keyboard::CZarvixKeyboardDevice*>(devices->deviceOfEntry(kKeyboard));
  }
  controls::CDeviceOptionUI* keyboardEntry() const { return entry(kKeyboard); }
  std::size_t requestsOf(protocol::Command code) const {
    const auto all = firmware->requests();
    return std::size_t(std::count_if(all.begin(), all.end(), [code](const sim::FirmwareRequest& r) {
      return r.code == std::uint8_t(code);
    }));
  }
  // Connects through the receiver and waits until the keyboard is ready.
  void connectThroughReceiver() {
    receiver = sim::plugVirtualKeyboard(true, firmware);
    attach(kReceiverEvents);
    attach(kReceiverCommand);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardEntry()->deviceReady(); }, 5000));
    ASSERT_TRUE(keyboardEntry()->entryVisible());
  }

  // Runs the event loop, woken every millisecond, for `duration` while `tick` runs every
  // `tickMs`, and returns the longest time the UI thread spent on one event.
  static Clock::duration longestEventWhile(std::chrono::milliseconds duration, int tickMs,
                                           const std::function<void()>& tick) {
    QEventLoop loop;
    QTimer wake, work;
    wake.setTimerType(Qt::PreciseTimer);
    const auto end = Clock::now() + duration;
    QObject::connect(&wake, &QTimer::timeout, [&] {
      if (Clock::now() >= end) loop.quit();
    });
    if (tick) QObject::connect(&work, &QTimer::timeout, tick);
    zarvix::testing::resetEventHandling();
    wake.start(1);
    if (tick) work.start(tickMs);
    loop.exec();
    return zarvix::testing::longestEventHandling();
  }

  QTemporaryDir home;
  QByteArray savedDataHome;
  std::shared_ptr<sim::KeyboardFirmware> firmware;
  std::shared_ptr<transport::VirtualDevice> cable, receiver;
};

TEST_F(RecoveryTest, AKeyboardThatDoesNotAnswerAtConnectComesBackByItself) {
  cable = sim::plugVirtualKeyboard(false, firmware);
  firmware->setFaultAfter(1, VirtualFault::NoAnswer);  // it takes BeginAccess, then falls silent
  attach(kCableEvents);
  attach(kCableCommand);
  auto* kb = keyboard();
  ASSERT_TRUE(kb);
  EXPECT_TRUE(keyboardEntry()->entryVisible());
  EXPECT_FALSE(keyboardEntry()->deviceReady());

  // The connect timer asks for the information block, which never comes: the connect
  // waits out its time-outs and fails, with the window going on meanwhile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return requestsOf(protocol::Command::ReadDeviceInfo) >= 1; }, 3000));
  zarvix::testing::resetEventHandling();
  cable->setFault(VirtualFault::None);  // answers again; the question already asked stays unanswered
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !keyboardEntry()->awaitingDevice() && keyboardEntry()->hasEntryTimer(kEntryConnectTimer); }, 5000));
  const auto failing = zarvix::testing::longestEventHandling();
  RecordProperty("failing_connect_longest_ui_event_us", int(microseconds(failing)));
  EXPECT_LT(failing, 10ms);
  EXPECT_FALSE(keyboardEntry()->deviceReady());

  ASSERT_TRUE(QTest::qWaitFor([&] { return keyboardEntry()->deviceReady(); }, 10000))
      << "the keyboard was not tried again";
  EXPECT_GE(requestsOf(protocol::Command::ReadDeviceInfo), 2u);
  EXPECT_EQ(transport::VirtualBus::instance().find("keyboard"), cable) << "nothing was plugged again";
  // The whole connect ran: tables, settings, light thread, frames.
  EXPECT_TRUE(kb->tablesRead());
  EXPECT_GE(requestsOf(protocol::Command::ReadSettings), 2u);
  EXPECT_TRUE(kb->lightThreadRunning());
  EXPECT_TRUE(kb->isEnabled());
  EXPECT_TRUE(keyboardEntry()->hasEntryTimer(kEntryFrameTimer));
}

TEST_F(RecoveryTest, AReceiverThatStallsMidConnectNeverFreezesTheWindowAndAnUnplugEndsIt) {
  receiver = sim::plugVirtualKeyboard(true, firmware);
  // Link query, BeginAccess, the information block in two packets: then the receiver stalls.
  firmware->setFaultAfter(4, VirtualFault::Stall);
  attach(kReceiverEvents);
  attach(kReceiverCommand);
  auto* kb = keyboard();
  ASSERT_TRUE(kb);
  ASSERT_TRUE(QTest::qWaitFor([&] { return firmware->requests().size() >= 4; }, 3000));

  // Stalled in the key table read; the link check timer keeps asking meanwhile.
  const auto stalled = longestEventWhile(400ms, 20, [&] { keyboardEntry()->onEntryTimer(kEntryLinkCheckTimer); });
  RecordProperty("stalled_connect_longest_ui_event_us", int(microseconds(stalled)));
  EXPECT_LT(stalled, 10ms);
  EXPECT_FALSE(keyboardEntry()->deviceReady());
  EXPECT_TRUE(keyboardEntry()->awaitingDevice());

  // Pulled out in the middle of it: the detach does not wait for the stalled exchange.
  transport::VirtualBus::instance().unplug("keyboard-receiver");
  const auto start = Clock::now();
  window->sendMessage(kDeviceDetach, quintptr(kReceiverEvents), 0);
  window->sendMessage(kDeviceDetach, quintptr(kReceiverCommand), 0);
  const auto unplugged = Clock::now() - start;
  RecordProperty("unplug_detach_us", int(microseconds(unplugged)));
  EXPECT_LT(unplugged, 100ms) << "waiting for the stalled exchange would take seconds";
  EXPECT_FALSE(kb->commandChannel().isOpen());
  EXPECT_FALSE(keyboardEntry()->entryVisible());
  // What was on its way ends at once and changes nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !keyboardEntry()->awaitingDevice(); }, 1000));
  EXPECT_FALSE(keyboardEntry()->deviceReady());
  EXPECT_FALSE(keyboardEntry()->hasEntryTimer(kEntryConnectTimer)) << "no retry for a device that is gone";
  EXPECT_FALSE(kb->tablesRead());
  EXPECT_FALSE(kb->lightThreadRunning());
}

TEST_F(RecoveryTest, EntryLinkChecksNeverWaitOnTheUiThread) {
  struct Case {
    const char* what;
    bool usbLatency;
    VirtualFault fault;
  };
  const Case cases[] = {
      {"a receiver that answers, 1 ms per report", true, VirtualFault::None},
      {"a receiver that takes the query and never answers", false, VirtualFault::NoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases[0]) {
      TearDown();
      SetUp();
    }
    connectThroughReceiver();
    firmware->setUsbLatency(c.usbLatency);
    receiver->setFault(c.fault);
    const std::size_t queriesBefore = requestsOf(protocol::Command::LinkQuery);
    const auto longest =
        longestEventWhile(500ms, 10, [&] { keyboardEntry()->onEntryTimer(kEntryLinkCheckTimer); });
    RecordProperty(c.fault == VirtualFault::None ? "link_check_longest_ui_event_us"
                                                 : "silent_link_check_longest_ui_event_us",
                   int(microseconds(longest)));
    EXPECT_LT(longest, 10ms);
    EXPECT_GT(requestsOf(protocol::Command::LinkQuery), queriesBefore) << "the checks must really have run";
    if (c.fault == VirtualFault::None) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !keyboardEntry()->awaitingDevice(); }, 1000));
      EXPECT_TRUE(keyboardEntry()->entryVisible());
      EXPECT_EQ(keyboardEntry()->entryTimerInterval(kEntryLinkCheckTimer), controls::kLinkRetryMs);
    } else {
      EXPECT_TRUE(keyboardEntry()->entryVisible()) << "shown until an answer says otherwise";
    }
  }
}

TEST_F(RecoveryTest, AFailedCableSwitchKeepsTheReceiverWorking) {
  connectThroughReceiver();
  auto* kb = keyboard();
  transport::HidChannel& channel = kb->commandChannel();

  // The cable is reported but does not open, and is lost again before it ever does.
  attach(kCableCommand);
  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(channel.mode(), ChannelMode::Receiver);
  EXPECT_TRUE(channel.receiverDevice().isOpen());
  EXPECT_EQ(devices->attachRetryInterval(kCableCommand), 500);
  EXPECT_EQ(kb->checkLink(), 1) << "the receiver is still in use";
  detach(kCableCommand);
  EXPECT_EQ(devices->attachRetryInterval(kCableCommand), -1);
  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(channel.mode(), ChannelMode::Receiver);
  EXPECT_EQ(channel.chunkSize(), 24);
  EXPECT_EQ(kb->checkLink(), 1);
  EXPECT_TRUE(keyboardEntry()->entryVisible());
  EXPECT_TRUE(keyboardEntry()->deviceReady());

  // Reported before it opens, then there for real: the retry moves the keyboard to it.
  attach(kCableCommand);
  EXPECT_EQ(channel.mode(), ChannelMode::Receiver);
  cable = sim::plugVirtualKeyboard(false, firmware);
  ASSERT_TRUE(QTest::qWaitFor([&] { return channel.mode() == ChannelMode::Wired; }, 3000));
  settle();
  EXPECT_TRUE(channel.wiredDevice().isOpen());
  EXPECT_EQ(channel.chunkSize(), 56);
  EXPECT_EQ(keyboardEntry()->entryTimerInterval(kEntryConnectTimer), 500);
  fire(kKeyboard, kEntryConnectTimer);
  EXPECT_TRUE(keyboardEntry()->deviceReady());
  EXPECT_FALSE(firmware->requests().back().viaReceiver) << "the connect went over the cable";

  // Unplugged: back to the receiver, which never stopped working.
  transport::VirtualBus::instance().unplug("keyboard");
  detach(kCableCommand);
  EXPECT_TRUE(channel.isOpen());
  EXPECT_EQ(channel.mode(), ChannelMode::Receiver);
  EXPECT_FALSE(channel.wiredDevice().isOpen());
  EXPECT_EQ(keyboardEntry()->entryTimerInterval(kEntryLinkCheckTimer), 2000);
  EXPECT_EQ(kb->checkLink(), 1);
}

}  // namespace
}  // namespace zarvix::shell::testing
