/*
 * Exercises HidEnumerator against a temporary sysfs tree built by SysfsFixture and against devices
 * plugged on the process-wide VirtualBus. Each test adds, breaks or removes hidraw nodes,
 * constructs an enumerator over fixture.roots(), and reads paths back either through listAll,
 * which calls enumerate() and then next() until it returns null, or through paths(). The expected
 * strings are the node path, then '#', then vid and pid, an optional mi marker and an optional col
 * marker, one path per top-level collection of the node's report descriptor. TearDown unplugs
 * every virtual device so plugs never leak into the next test.
 */
#include "transport/hid_enumerator.h"

#include "sim/virtual_catalogue.h"
#include "sim/virtual_descriptors.h"
#include "transport/hid_path_identity.h"
#include "transport/sysfs_fixture.h"
#include "transport/virtual_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace zarvix::transport {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HidEnumeratorTest : public ::testing::Test {
 protected:
  void TearDown() override { VirtualBus::instance().unplugAll(); }

  // A failed enumerate() is recorded as a test failure but the drain still runs; each call rereads
  // the fixture, which the unplug and replug test relies on.
  std::vector<std::string> listAll(HidEnumerator& e) {
    std::vector<std::string> out;
    EXPECT_TRUE(e.enumerate());
    while (const std::string* p = e.next()) out.push_back(*p);
    return out;
  }

  testing::SysfsFixture fixture;
};

TEST_F(HidEnumeratorTest, ListsOnePathPerTopLevelCollection) {
  fixture.addNode("hidraw10", 3, 0x0C76, 0x1630, 3, sim::headsetInterfaceDescriptor());
  fixture.addNode("hidraw2", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
  fixture.addNode("hidraw3", 5, 0x046D, 0xB023, -1, sim::headsetInterfaceDescriptor());  // Bluetooth
  HidEnumerator e(fixture.roots());
  const std::string dev = fixture.root() + "/dev/";
  // Nodes come in numeric order, so hidraw10 follows hidraw3; the four keyboard collections give
  // col01 to col04, a single collection gets no col marker, and the node added with interface -1
  // gets no mi marker.
  EXPECT_THAT(listAll(e), ElementsAre(dev + "hidraw2#vid_320f&pid_505b&mi_01&col01",
                                      dev + "hidraw2#vid_320f&pid_505b&mi_01&col02",
                                      dev + "hidraw2#vid_320f&pid_505b&mi_01&col03",
                                      dev + "hidraw2#vid_320f&pid_505b&mi_01&col04",
                                      dev + "hidraw3#vid_046d&pid_b023",
                                      dev + "hidraw10#vid_0c76&pid_1630&mi_03"));
}

TEST_F(HidEnumeratorTest, CursorAndReleaseFollowTheList) {
  HidEnumerator e(fixture.roots());
  EXPECT_EQ(e.next(), nullptr);  // nothing listed yet
  fixture.addNode("hidraw0", 3, 0x0C76, 0x1630, 3, sim::headsetInterfaceDescriptor());
  ASSERT_TRUE(e.enumerate());
  ASSERT_NE(e.next(), nullptr);
  EXPECT_EQ(e.next(), nullptr);
  ASSERT_TRUE(e.enumerate());  // resets the cursor
  EXPECT_NE(e.next(), nullptr);
  e.release();
  EXPECT_EQ(e.next(), nullptr);
  EXPECT_THAT(e.paths(), IsEmpty());
}

TEST_F(HidEnumeratorTest, SkipsNodesThatVanishOrCannotBeRead) {
  const uint8_t truncated[] = {0x05, 0x01, 0x09};
  fixture.addNode("hidraw0", 3, 0x320F, 0x1004, 1, sim::keyboardInterfaceDescriptor());
  fixture.addNode("hidraw1", 3, 0x320F, 0x221C, 1, sim::mouseInterfaceDescriptor());
  fixture.addNode("hidraw2", 3, 0x0C76, 0x1630, 3, truncated);
  fixture.breakNode("hidraw0");  // unplugged between the directory listing and the read
  HidEnumerator e(fixture.roots());
  auto paths = listAll(e);
  // hidraw0 cannot be read and hidraw2's three-byte descriptor does not parse, so only hidraw1's
  // four mouse collections are listed.
  ASSERT_EQ(paths.size(), 4u);
  for (const auto& p : paths) EXPECT_EQ(pathProduct(p), 0x221C) << p;
}

TEST_F(HidEnumeratorTest, SeesUnplugAndReplugWithANewDescriptor) {
  fixture.addNode("hidraw4", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
  HidEnumerator e(fixture.roots());
  EXPECT_EQ(listAll(e).size(), 4u);
  fixture.removeNode("hidraw4");
  EXPECT_THAT(listAll(e), IsEmpty());
  fixture.addNode("hidraw4", 3, 0x320F, 0x505B, 1, sim::keyboardInterfaceDescriptor());
  EXPECT_EQ(listAll(e).size(), 4u);
  // Same node name, another device instance: the cached paths must not be reused.
  fixture.replugNode("hidraw4", sim::headsetInterfaceDescriptor());
  // The headset descriptor has one collection, so there is no col marker; vendor, product and
  // interface stay those the node was added with.
  EXPECT_THAT(listAll(e), ElementsAre(fixture.root() + "/dev/hidraw4#vid_320f&pid_505b&mi_01"));
}

TEST_F(HidEnumeratorTest, ListsPluggedVirtualDevicesAfterTheHidrawNodes) {
  fixture.addNode("hidraw0", 3, 0x0C76, 0x1630, 3, sim::headsetInterfaceDescriptor());
  sim::plugVirtualDevice("headset");
  sim::plugVirtualDevice("mouse-receiver");
  HidEnumerator e(fixture.roots());
  auto paths = listAll(e);
  // One hidraw path, one for the virtual headset, then four for the mouse receiver's collections.
  ASSERT_EQ(paths.size(), 6u);
  EXPECT_EQ(paths[1], "virtual:headset#vid_0c76&pid_1630&mi_03");
  EXPECT_EQ(paths[5], "virtual:mouse-receiver#vid_320f&pid_221d&mi_01&col04");
  VirtualBus::instance().unplug("headset");
  EXPECT_EQ(listAll(e).size(), 5u);
}

// No hidraw class at all is an empty list; a class directory that is there but cannot be
// listed is a failure, so that discovery keeps its slots instead of detaching everything.
TEST_F(HidEnumeratorTest, OnlyAMissingHidrawClassIsAnEmptyList) {
  namespace fs = std::filesystem;
  const fs::path classDir = fixture.root() + "/sys/class/hidraw";
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    bool listed;
  };
  const Case cases[] = {
      {"missing", [&] { fs::remove_all(classDir); }, true},
      {"a symlink loop", [&] { fs::remove_all(classDir); fs::create_directory_symlink("hidraw", classDir); }, false},
      {"not a directory", [&] { fs::remove_all(classDir); std::ofstream(classDir) << "x"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.addNode("hidraw0", 3, 0x0C76, 0x1630, 3, sim::headsetInterfaceDescriptor());
    sim::plugVirtualDevice("headset");
    HidEnumerator e(fixture.roots());
    ASSERT_TRUE(e.enumerate());
    ASSERT_EQ(e.paths().size(), 2u);
    c.breakIt();
    // A missing class directory still succeeds and lists only the virtual headset; a symlink loop
    // or a plain file makes enumerate() fail with an empty list.
    EXPECT_EQ(e.enumerate(), c.listed);
    EXPECT_EQ(e.paths().size(), c.listed ? 1u : 0u) << "the virtual device is listed only with the rest";
    // Restore an empty class directory and clear nodes and plugs so the next case starts from the
    // same state.
    fs::remove_all(classDir);
    fs::create_directories(classDir);
    fixture.removeNode("hidraw0");
    VirtualBus::instance().unplugAll();
  }
}

}  // namespace
}  // namespace zarvix::transport
