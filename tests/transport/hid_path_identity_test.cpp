/*
 * Checks the helpers that read vendor, product, interface and collection back out of a device
 * path, the builder that writes such a path, and pathNode, which cuts a path back to its node;
 * each table row is traced through all four readers.
 */
#include "transport/hid_path_identity.h"

#include <gtest/gtest.h>

namespace zarvix::transport {
namespace {

struct IdentityCase {
  const char* path;
  uint16_t vendor, product, interfaceNumber, collection;
};

TEST(HidPathIdentity, ReadsTheFourMarkers) {
  // Markers are read only after the '#', in either case, as hex; mi and col need a preceding '&',
  // a marker without digits reads 0, and a longer number keeps its low 16 bits, so 320F0 gives
  // 0x20F0.
  const IdentityCase cases[] = {
      {"/dev/hidraw3#vid_320f&pid_505b&mi_01&col04", 0x320F, 0x505B, 1, 4},
      {"\\\\?\\HID#VID_320F&PID_505B&MI_01&COL04#7&1a2b&0&0003#{4d1e55b2}", 0x320F, 0x505B, 1, 4},
      {"/dev/hidraw9#vid_0c76&pid_1630&mi_03", 0x0C76, 0x1630, 3, 0},   // single collection
      {"/dev/hidraw1#vid_320f&pid_505b&col02", 0x320F, 0x505B, 0, 2},   // no interface marker
      {"/dev/hidraw1", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"vid_&pid_zz&mi_&col", 0, 0, 0, 0},                             // markers without digits
      {"#vid_320F0&pid_1", 0x20F0, 1, 0, 0},                            // kept to 16 bits
      {"#vid_1&pid_2mi_03col04", 1, 2, 0, 0},                           // markers need their '&'
      {"#vid_1&pid_2&mi_0a&col1f", 1, 2, 0x0A, 0x1F},
      {"/run/vid_9999&col7/hidraw0#vid_320f&pid_505b&mi_01", 0x320F, 0x505B, 1, 0},  // node is not identity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathVendor(c.path), c.vendor);
    EXPECT_EQ(pathProduct(c.path), c.product);
    EXPECT_EQ(pathInterface(c.path), c.interfaceNumber);
    EXPECT_EQ(pathCollection(c.path), c.collection);
  }
}

TEST(HidPathIdentity, BuiltPathsReadBackAndNameTheirNode) {
  struct Case {
    int interfaceNumber, collection;
    const char* expected;
  } cases[] = {
      {1, 4, "/dev/hidraw3#vid_320f&pid_505b&mi_01&col04"},
      {3, 0, "/dev/hidraw3#vid_320f&pid_505b&mi_03"},
      {-1, 2, "/dev/hidraw3#vid_320f&pid_505b&col02"},
      {1, 12, "/dev/hidraw3#vid_320f&pid_505b&mi_01&col0c"},
  };
  for (const auto& c : cases) {
    // An interface below 0 leaves out the mi marker, collection 0 leaves out col, and 12 is
    // written as two hex digits, col0c.
    std::string path = makeInterfacePath("/dev/hidraw3", 0x320F, 0x505B, c.interfaceNumber, c.collection);
    EXPECT_EQ(path, c.expected);
    EXPECT_EQ(pathCollection(path), c.collection);
    EXPECT_EQ(pathInterface(path), c.interfaceNumber < 0 ? 0 : c.interfaceNumber);
    EXPECT_EQ(pathNode(path), "/dev/hidraw3");
  }
  // pathNode cuts at the '#'; a string without one comes back whole.
  EXPECT_EQ(pathNode("virtual:keyboard#vid_320f"), "virtual:keyboard");
  EXPECT_EQ(pathNode("/dev/hidraw0"), "/dev/hidraw0");
}

}  // namespace
}  // namespace zarvix::transport
