#include "device/device_discovery.h"

#include "sim/virtual_catalogue.h"
#include "sim/virtual_descriptors.h"
#include "transport/sysfs_fixture.h"
#include "transport/virtual_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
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

class DeviceDiscoveryTest : public ::testing::Test {
 protected:
  void TearDown() override { transport::VirtualBus::instance().unplugAll(); }
  transport::HidRoots nowhere{"/nonexistent", "/nonexistent"};
  Recorder recorder;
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

TEST_F(DeviceDiscoveryTest, ThreadScansUntilStopped) {
  DeviceDiscovery discovery(recorder.events(), nowhere);
  discovery.start(std::chrono::milliseconds(5));
  sim::plugVirtualDevice("mousepad");
  {
    std::unique_lock lock(recorder.mutex);
    ASSERT_TRUE(recorder.changed.wait_for(lock, std::chrono::seconds(2),
                                          [&] { return recorder.attached.size() == 2; }));
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(discovery.stop(), core::StopOutcome::Ended);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  transport::VirtualBus::instance().unplug("mousepad");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::lock_guard lock(recorder.mutex);
  EXPECT_THAT(recorder.detached, IsEmpty()) << "no scan after the stop";
  EXPECT_EQ(recorder.firstScans, 1);
}

}  // namespace
}  // namespace zarvix::device
