/*
 * Checks how game events change and later restore a device's lighting mode. A recording subclass
 * of the USB device logs the four lighting steps in order and keeps the lighting record so the
 * mode can be read back. Hooks supply the selected device, the restore timer, a page-mode notice,
 * a per-device supported-mode check and the screen size. Each accepted event writes the record,
 * saves, applies and writes a settings block, then (re)starts timer 1066. restoreTimerFired puts
 * back the remembered mode on every device that took a game start while it still exists.
 */
#include "routing/game_events.h"

#include "device/zarvix_usb_device.h"
#include "platform/ipc_bus.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zarvix::shell {
namespace {

// Records the device operations a lighting change runs, in order.
class LightingDevice : public device::CZarvixUSBDevice {
 public:
  std::vector<std::string> calls;
  std::array<int, 5> block{};

  // Passes through to the base so the record, and so mode() and oldMode(), reflect what the event
  // wrote.
  void setLightingRecord(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) override {
    calls.push_back("record");
    CZarvixUSBDevice::setLightingRecord(w0, w1, w2, w3);
  }
  void saveProfile() override { calls.push_back("save"); }
  int applyLightSettings() override {
    calls.push_back("apply");
    return 0;
  }
  // Keeps the arguments so a test can check the profile, first, fixed and screen-size values sent.
  void writeSettingsBlock(int profile, int first, int fixed, int width, int height, WriteDone) override {
    calls.push_back("block");
    block = {profile, first, fixed, width, height};
  }

  int mode() const { return lightState().record().selectItem; }
  int oldMode() const { return lightState().record().oldLedmode; }
  void setMode(int mode) {
    auto record = lightState().record();
    record.selectItem = std::uint8_t(mode);
    // The record is copied, changed and written back whole, so the other fields keep the values
    // they had.
    record.red = 0x12;  // the rest of the record must survive an event
    lightState().setRecord(record);
  }
};

// One lighting change runs these four steps in this order.
const std::vector<std::string> kOneChange = {"record", "save", "apply", "block"};

class GameEventsTest : public ::testing::Test {
 protected:
  GameEventsTest()
      : events(routing::GameEvents::Hooks{[this] { return selected; }, [this](int id, int ms) { timers.emplace_back(id, ms); },
                                 [this](device::CZarvixUSBDevice* d, int mode) { pageModes.emplace_back(d, mode); },
                                 [this](device::CZarvixUSBDevice* d, int mode) {
                                   // Only the first device is limited by firstModes; the second
                                   // device accepts any mode.
                                   return d != first.get() || firstModes.empty() || firstModes.count(mode) != 0;
                                 },
                                 [] { return QSize(2560, 1440); }}) {}

  std::unique_ptr<LightingDevice> first = std::make_unique<LightingDevice>();
  std::unique_ptr<LightingDevice> second = std::make_unique<LightingDevice>();
  std::set<int> firstModes;  // empty: every mode 0..30
  device::CZarvixUSBDevice* selected = nullptr;
  std::vector<std::pair<int, int>> timers;
  std::vector<std::pair<device::CZarvixUSBDevice*, int>> pageModes;
  routing::GameEvents events;
};

TEST_F(GameEventsTest, WithoutASelectedDeviceOnlyTheTimerStarts) {
  first->setMode(4);
  events.handleEvent(0, 7);
  // With no selected device, an event still starts timer 1066 for 5000, but the restore that
  // follows has nothing to act on.
  EXPECT_EQ(timers, (std::vector<std::pair<int, int>>{{1066, 5000}}));
  EXPECT_TRUE(first->calls.empty());
  EXPECT_TRUE(pageModes.empty());
  events.restoreTimerFired();
  EXPECT_TRUE(first->calls.empty());
  EXPECT_EQ(first->mode(), 4);
}

TEST_F(GameEventsTest, GameStartRemembersTheModeItReplaces) {
  struct Case {
    int current;
    int remembered;
  };
  // A game start remembers the mode it replaces when that mode is 1..20; anything else, such as 0,
  // 21 or 30, is remembered as 1.
  const Case cases[] = {{0, 1}, {1, 1}, {5, 5}, {20, 20}, {21, 1}, {30, 1}};
  selected = first.get();
  for (const Case& c : cases) {
    first->setMode(c.current);
    // Setting synchronisation beforehand shows that a game start clears it.
    first->setSynchronised(1);
    first->calls.clear();
    events.handleEvent(0, 7);
    EXPECT_EQ(first->mode(), 7) << c.current;
    EXPECT_EQ(first->oldMode(), c.remembered) << c.current;
    EXPECT_EQ(first->lightState().record().red, 0x12);
    EXPECT_EQ(first->synchronised(), 0);
    EXPECT_EQ(first->calls, kOneChange);
    // The block write uses profile 0, first 0, fixed 1 and the screen size from the hook.
    EXPECT_EQ(first->block, (std::array<int, 5>{0, 0, 1, 2560, 1440}));
  }
  EXPECT_EQ(pageModes.back(), std::make_pair<device::CZarvixUSBDevice*>(first.get(), 7));
  EXPECT_EQ(timers.size(), std::size(cases));
}

TEST_F(GameEventsTest, OtherKindsSetTheModeOrLeaveIt) {
  struct Case {
    quintptr kind;
    qintptr mode;
    int expected;
  };
  // Kinds 1 and 2 set the mode without remembering; other kinds change nothing (but
  // still write the lighting), whatever their mode says.
  const Case cases[] = {{1, 9, 9}, {2, 11, 11}, {3, 12, 6}, {77, 999, 6}};
  selected = first.get();
  for (const Case& c : cases) {
    first->setMode(6);
    first->calls.clear();
    events.handleEvent(c.kind, c.mode);
    EXPECT_EQ(first->mode(), c.expected) << c.kind;
    EXPECT_EQ(first->oldMode(), 0) << c.kind;
    EXPECT_EQ(first->calls, kOneChange) << c.kind;
    EXPECT_EQ(pageModes.back().second, c.expected) << c.kind;
  }
}

TEST_F(GameEventsTest, TwoGameStartsRestoreTheFirstEventsMode) {
  selected = first.get();
  first->setMode(3);
  // The second game start replaces the remembered mode with 5, the mode the first one set, so the
  // restore goes back to 5 rather than 3.
  events.handleEvent(0, 5);
  events.handleEvent(0, 9);
  EXPECT_EQ(timers.size(), 2u) << "every event restarts the timer";
  EXPECT_EQ(first->mode(), 9);
  first->calls.clear();
  events.restoreTimerFired();
  EXPECT_EQ(first->mode(), 5);
  EXPECT_EQ(first->calls, kOneChange);
  EXPECT_EQ(pageModes.back().second, 5);
  first->calls.clear();
  events.restoreTimerFired();
  // The restore clears the pending list, so a second timer tick does nothing.
  EXPECT_TRUE(first->calls.empty()) << "one restore per round of events";
}

TEST_F(GameEventsTest, TheRestoreGoesToTheDevicesThatTookTheEvents) {
  first->setMode(3);
  second->setMode(4);
  selected = first.get();
  events.handleEvent(0, 8);
  selected = second.get();
  events.handleEvent(0, 10);
  selected = nullptr;
  // An event with no selected device adds no pending restore, so the count stays at the two
  // devices.
  events.handleEvent(0, 12);
  EXPECT_EQ(events.pendingRestores(), 2);
  events.restoreTimerFired();
  EXPECT_EQ(first->mode(), 3);
  EXPECT_EQ(second->mode(), 4);

  // A device that went away in the meantime is skipped.
  selected = second.get();
  events.handleEvent(0, 10);
  // A deleted device drops out of the pending restores, and the timer firing afterwards must not
  // touch it.
  second.reset();
  EXPECT_EQ(events.pendingRestores(), 0);
  events.restoreTimerFired();
}

TEST_F(GameEventsTest, AModeTheDeviceDoesNotKnowIsIgnored) {
  selected = first.get();
  first->setMode(6);
  // -1, 31 and values past 32 bits are refused for kinds 0 and 1 without any device call or timer.
  for (qintptr mode : {qintptr(-1), qintptr(31), qintptr(1) << 40}) {
    events.handleEvent(0, mode);
    events.handleEvent(1, mode);
  }
  // Once firstModes holds only 1 and 6, mode 7 is refused by the supported-mode hook.
  firstModes = {1, 6};
  events.handleEvent(2, 7);
  EXPECT_EQ(first->mode(), 6);
  EXPECT_TRUE(first->calls.empty());
  EXPECT_TRUE(timers.empty());
  events.handleEvent(2, 1);
  EXPECT_EQ(first->mode(), 1);
}

TEST_F(GameEventsTest, TakesOnlyTheFourGameMessages) {
  // The bus is built on a connection that is not open; only message-id registration is used here.
  platform::IpcBus bus(QDBusConnection(QStringLiteral("no bus")));
  events.registerMessages(bus);
  selected = first.get();
  const uint other = bus.registerMessage(QStringLiteral("Game_Pause"));
  // A message registered under another name and id 0 are not taken, and they leave the device
  // untouched.
  EXPECT_FALSE(events.takeMessage(other, 0, 7));
  EXPECT_FALSE(events.takeMessage(0, 0, 7));
  EXPECT_TRUE(first->calls.empty());
  for (const QString& name : routing::GameEvents::messageNames()) {
    first->calls.clear();
    // Each of the four names is taken with kind 1 and mode 2, and each makes exactly one lighting
    // change.
    EXPECT_TRUE(events.takeMessage(bus.registerMessage(name), 1, 2)) << name.toStdString();
    EXPECT_EQ(first->calls, kOneChange);
  }
  EXPECT_EQ(first->mode(), 2);
}

}  // namespace
}  // namespace zarvix::shell
