#include "device/device_discovery.h"

#include "sim/virtual_catalogue.h"
#include "sim/virtual_descriptors.h"
#include "transport/sysfs_fixture.h"
#include "transport/virtual_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarvix::device {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Records what discovery reports, from whichever thread it reports on.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, std::string>> attached;
  std::vector<int> detached;
  int firstScans = 0;

  DiscoveryEvents events() {
    return {[this](int slot, const std::string& path) {
              std::lock_guard lock(mutex);
              attached.emplace_back(slot, path);
              changed.notify_all();
            },
            [this](int slot) {
              std::lock_guard lock(mutex);
              detached.push_back(slot);
              changed.notify_all();
            },
            [this] {
              std::lock_guard lock(mutex);
              ++firstScans;
              changed.notify_all();
            }};
  }
  void clear() {
    std::lock_guard lock(mutex);
    attached.clear();
    detached.clear();
  }
};

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

template <typename Done>
bool waitFor(Done done, std::chrono::milliseconds bound = 5s) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A window of time that stretches with the machine's load: as long as a discovery thread
// polling every 10 ms takes for `passes` passes.
void pollingWindow(int passes) {
  DeviceDiscovery clock({}, transport::HidRoots{"/nonexistent", "/nonexistent"});
  clock.startPolling(10ms);
  ASSERT_TRUE(waitFor([&] { return clock.scanCount() >= uint64_t(passes); }));
}

class DeviceDiscoveryTest : public ::testing::Test {
 protected:
  void TearDown() override { transport::VirtualBus::instance().unplugAll(); }
  transport::HidRoots nowhere{"/nonexistent", "/nonexistent"};
  Recorder recorder;

  bool waitUntil(const std::function<bool()>& done) {
    std::unique_lock lock(recorder.mutex);
    return recorder.changed.wait_for(lock, 5s, done);
  }
};

TEST_F(DeviceDiscoveryTest, ReportsTheFirstScanOnceAndAttachesWhatIsPlugged) {
  DeviceDiscovery discovery(recorder.events(), nowhere);
  discovery.scanOnce();
  EXPECT_EQ(recorder.firstScans, 1);
  EXPECT_THAT(recorder.attached, IsEmpty());

  sim::plugVirtualDevice("keyboard");
  discovery.scanOnce();
  discovery.scanOnce();  // nothing twice
  EXPECT_EQ(recorder.firstScans, 1);
  EXPECT_THAT(recorder.attached,
              ElementsAre(Pair(1, "virtual:keyboard#vid_320f&pid_505b&mi_01&col03"),
                          Pair(0, "virtual:keyboard#vid_320f&pid_505b&mi_01&col04")));
  auto slots = discovery.slotTable();
  EXPECT_EQ(slots[0].inUse, 1);
  EXPECT_EQ(slots[0].path, "virtual:keyboard#vid_320f&pid_505b&mi_01&col04");
  EXPECT_EQ(slots[2].inUse, 0);

  transport::VirtualBus::instance().unplug("keyboard");
  discovery.scanOnce();
  EXPECT_THAT(recorder.detached, ElementsAre(0, 1));
  EXPECT_EQ(discovery.slotTable()[0].inUse, 0);
  EXPECT_TRUE(discovery.slotTable()[0].path.empty());
}

TEST_F(DeviceDiscoveryTest, AReplugBetweenTwoScansIsDetachedAndAttachedAgain) {
  DeviceDiscovery discovery(recorder.events(), nowhere);
  sim::plugVirtualDevice("headset");
  discovery.scanOnce();
  ASSERT_THAT(recorder.attached, ElementsAre(Pair(10, "virtual:headset#vid_0c76&pid_1630&mi_03")));
  recorder.clear();

  // Same path, new device: the handles of the old one are dead.
  transport::VirtualBus::instance().unplug("headset");
  sim::plugVirtualDevice("headset");
  discovery.scanOnce();
  EXPECT_THAT(recorder.detached, ElementsAre(10));
  discovery.scanOnce();
  EXPECT_THAT(recorder.attached, ElementsAre(Pair(10, "virtual:headset#vid_0c76&pid_1630&mi_03")));
  discovery.scanOnce();
  EXPECT_THAT(recorder.detached, ElementsAre(10)) << "a steady device is not detached again";
}

TEST_F(DeviceDiscoveryTest, EachConnectionTakesItsOwnSlots) {
  DeviceDiscovery discovery(recorder.events(), nowhere);
  for (auto name : {"mouse-receiver", "mouse", "mousepad", "headset"}) sim::plugVirtualDevice(name);
  discovery.scanOnce();
  std::vector<int> slots;
  for (const auto& [slot, path] : recorder.attached) slots.push_back(slot);
  std::sort(slots.begin(), slots.end());
  EXPECT_THAT(slots, ElementsAre(4, 5, 6, 7, 8, 9, 10));

  recorder.clear();
  transport::VirtualBus::instance().unplug("mouse");  // the cable goes, the receiver stays
  discovery.scanOnce();
  EXPECT_THAT(recorder.detached, ElementsAre(4, 5));
  EXPECT_THAT(recorder.attached, IsEmpty());
}

// Real hidraw layout: the probe opens the node, and node numbers are reused.
class DiscoveryOnSysfsTest : public DeviceDiscoveryTest {
 protected:
  void SetUp() override {
    saved = transport::hidRoots();
    transport::setHidRoots(fixture.roots());
  }
  void TearDown() override {
    transport::setHidRoots(saved);
    DeviceDiscoveryTest::TearDown();
  }
  testing::SysfsFixture fixture;
  transport::HidRoots saved;
};

TEST_F(DiscoveryOnSysfsTest, ANodeTakenOverByAnotherDeviceMovesTheSlots) {
  fixture.addNode("hidraw0", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
  DeviceDiscovery discovery(recorder.events(), fixture.roots());
  discovery.scanOnce();
  ASSERT_EQ(recorder.attached.size(), 2u);

  // Unplugged and, before the next scan, a mouse gets the same node number.
  fixture.removeNode("hidraw0");
  fixture.addNode("hidraw0", 3, 0x320F, 0x221C, 1, sim::mouseInterfaceDescriptor());
  recorder.clear();
  discovery.scanOnce();
  EXPECT_THAT(recorder.detached, ElementsAre(0, 1));
  std::vector<int> slots;
  for (const auto& [slot, path] : recorder.attached) slots.push_back(slot);
  EXPECT_THAT(slots, ::testing::UnorderedElementsAre(4, 5));
}

TEST_F(DiscoveryOnSysfsTest, ASysfsThatCannotBeListedKeepsTheSlots) {
  fixture.addNode("hidraw0", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
  DeviceDiscovery discovery(recorder.events(), fixture.roots());
  discovery.scanOnce();
  ASSERT_EQ(recorder.attached.size(), 2u);

  // The class directory is there but cannot be read: a symlink that loops.
  const std::filesystem::path classDir = fixture.root() + "/sys/class/hidraw";
  std::filesystem::rename(classDir, classDir.string() + ".away");
  std::filesystem::create_directory_symlink("hidraw", classDir);
  discovery.scanOnce();
  EXPECT_THAT(recorder.detached, IsEmpty());
  EXPECT_EQ(discovery.slotTable()[0].inUse, 1);
  // The window waits for the first scan to show itself, whether or not it could list.
  DeviceDiscovery starting(recorder.events(), fixture.roots());
  starting.scanOnce();
  EXPECT_EQ(recorder.firstScans, 2);

  std::filesystem::remove(classDir);
  std::filesystem::rename(classDir.string() + ".away", classDir);
  discovery.scanOnce();
  EXPECT_THAT(recorder.detached, IsEmpty());
  EXPECT_EQ(recorder.attached.size(), 2u) << "no detach and attach again";
}

TEST_F(DiscoveryOnSysfsTest, AnInterfaceThatCannotBeOpenedIsTriedAgain) {
  fixture.addNode("hidraw3", 3, 0x0C76, 0x1630, 3, sim::headsetInterfaceDescriptor());
  const std::string node = fixture.devNode("hidraw3");
  std::filesystem::rename(node, node + ".away");  // listed in sysfs, but no device node yet
  DeviceDiscovery discovery(recorder.events(), fixture.roots());
  discovery.scanOnce();
  EXPECT_THAT(recorder.attached, IsEmpty());
  EXPECT_EQ(discovery.slotTable()[10].inUse, 0);

  std::filesystem::rename(node + ".away", node);
  discovery.scanOnce();
  EXPECT_THAT(recorder.attached, ElementsAre(Pair(10, node + "#vid_0c76&pid_1630&mi_03")));
}

// --- the thread --------------------------------------------------------------------

TEST_F(DeviceDiscoveryTest, APlugWakesTheThreadThatOtherwiseSleeps) {
  DeviceDiscovery discovery(recorder.events(), nowhere);
  discovery.start();
  ASSERT_TRUE(waitUntil([&] { return recorder.firstScans == 1; }));

  sim::plugVirtualDevice("mousepad");
  ASSERT_TRUE(waitUntil([&] { return recorder.attached.size() == 2; }));
  const uint64_t scans = discovery.scanCount();
  pollingWindow(30);
  EXPECT_EQ(discovery.scanCount(), scans) << "scanned while nothing came or went";

  transport::VirtualBus::instance().unplug("mousepad");
  EXPECT_TRUE(waitUntil([&] { return recorder.detached.size() == 2; }));
  // A device that vanishes by itself, not through the bus, is noticed as well.
  auto keyboard = sim::plugVirtualDevice("keyboard");
  ASSERT_TRUE(waitUntil([&] { return recorder.attached.size() == 4; }));
  keyboard->setFault(transport::VirtualFault::VanishOnWrite);
  const uint8_t report[64] = {0x04};
  keyboard->takeReport(report, false, 0, -1);
  EXPECT_TRUE(waitUntil([&] { return recorder.detached.size() == 4; }));
}

TEST_F(DeviceDiscoveryTest, AReplugSeenInOnePassIsAttachedAgainWithoutAnotherEvent) {
  DeviceDiscovery discovery(recorder.events(), nowhere);
  sim::plugVirtualDevice("headset");
  discovery.scanOnce();
  ASSERT_EQ(recorder.attached.size(), 1u);
  recorder.clear();
  // Both changes happen before the thread looks: it wakes once for them.
  transport::VirtualBus::instance().unplug("headset");
  sim::plugVirtualDevice("headset");
  discovery.start();
  EXPECT_TRUE(waitUntil([&] { return recorder.detached.size() == 1 && recorder.attached.size() == 1; }));
}

TEST_F(DiscoveryOnSysfsTest, AProbeThatFailsIsRetriedUntilTheNodeOpensOrIsGone) {
  fixture.addNode("hidraw3", 3, 0x0C76, 0x1630, 3, sim::headsetInterfaceDescriptor());
  const std::string node = fixture.devNode("hidraw3");
  std::filesystem::rename(node, node + ".away");  // udev has not made the node usable yet
  DeviceDiscovery discovery(recorder.events(), fixture.roots());
  discovery.start();
  // Once a second pass began, the first has failed to open the node.
  ASSERT_TRUE(waitFor([&] { return discovery.scanCount() >= 2; })) << "no retry";
  // No event will come for the node: the retries alone must find it usable.
  std::filesystem::rename(node + ".away", node);
  ASSERT_TRUE(waitUntil([&] { return recorder.attached.size() == 1; }));
  {
    std::lock_guard lock(recorder.mutex);
    EXPECT_THAT(recorder.attached, ElementsAre(Pair(10, node + "#vid_0c76&pid_1630&mi_03")));
  }

  // A second failing node that goes away: its retries end with it.
  fixture.addNode("hidraw4", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
  const std::string keyboard = fixture.devNode("hidraw4");
  std::filesystem::rename(keyboard, keyboard + ".away");
  const uint64_t before = discovery.scanCount();
  discovery.requestRescan();
  ASSERT_TRUE(waitFor([&] { return discovery.scanCount() >= before + 2; })) << "no retry";
  fixture.removeNode("hidraw4");
  // Every pass counted from here on started after the node was gone.
  const uint64_t removed = discovery.scanCount();
  ASSERT_TRUE(waitFor([&] { return discovery.scanCount() > removed; }));
  const uint64_t settled = discovery.scanCount();
  pollingWindow(50);
  EXPECT_EQ(discovery.scanCount(), settled) << "still retrying a node that is gone";
}

// A stop ends the thread within its bound however it waits, and no report reaches the
// owner after stop() returned: the owner is destroyed right after.
TEST_F(DeviceDiscoveryTest, StopEndsWithinItsBoundAndNothingIsReportedAfterIt) {
  enum class Doing { WaitingForEvents, PollingSlowly, Scanning };
  const std::pair<Doing, const char*> cases[] = {{Doing::WaitingForEvents, "waiting for events"},
                                                 {Doing::PollingSlowly, "polling every 10 s"},
                                                 {Doing::Scanning, "inside a scan"}};
  for (const auto& [doing, name] : cases) {
    SCOPED_TRACE(name);
    std::atomic<bool> stopCalled{false}, stopReturned{false}, reportedAfterStop{false};
    std::atomic<int> reports{0};
    std::atomic<bool> inScan{false};
    DiscoveryEvents events;
    events.attach = [&](int, const std::string&) {
      if (stopReturned) reportedAfterStop = true;
      if (doing == Doing::Scanning && reports++ == 0) {
        inScan = true;
        waitFor([&] { return stopCalled.load(); });  // hold the scan until the stop began
      }
      if (stopReturned) reportedAfterStop = true;
    };
    events.detach = [&](int) { reportedAfterStop = reportedAfterStop || stopReturned; };
    events.firstScanDone = [&] { reportedAfterStop = reportedAfterStop || stopReturned; };
    if (doing == Doing::Scanning) sim::plugVirtualDevice("mousepad");

    DeviceDiscovery discovery(events, nowhere);
    if (doing == Doing::PollingSlowly)
      discovery.startPolling(10s);
    else
      discovery.start();
    if (doing == Doing::Scanning)
      ASSERT_TRUE(waitFor([&] { return inScan.load(); }));
    else
      ASSERT_TRUE(waitFor([&] { return discovery.scanCount() == 1; }));

    stopCalled = true;
    const auto begin = Clock::now();
    EXPECT_EQ(discovery.stop(), core::StopOutcome::Ended);
    stopReturned = true;
    EXPECT_LT(Clock::now() - begin, 500ms);
    EXPECT_FALSE(reportedAfterStop);
    transport::VirtualBus::instance().unplugAll();
  }
}

}  // namespace
}  // namespace zarvix::device
