/*
 * Tests the static device catalogue. It covers the table of interface slots and how a present HID
 * interface is matched to a slot by vendor, product, interface number, collection and usage. It
 * also checks which identity fields sameInterface compares, how slots map to catalogue rows, and
 * how icon image paths are built from a type code and variant. The first test plugs every virtual
 * device and runs real enumeration over them.
 */
#include "device/device_catalogue.h"

#include "sim/virtual_catalogue.h"
#include "transport/hid_device.h"
#include "transport/hid_enumerator.h"
#include "transport/hid_path_identity.h"
#include "transport/virtual_bus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace zarvix::device {
namespace {

// Every collection the virtual devices present, matched the way discovery matches them.
TEST(DeviceCatalogue, PresentInterfacesFindTheirSlots) {
  for (auto name : sim::virtualDeviceNames()) sim::plugVirtualDevice(name);
  // Both roots point nowhere, so the listed paths come only from the virtual bus.
  transport::HidEnumerator enumerator(transport::HidRoots{"/nonexistent", "/nonexistent"});
  ASSERT_TRUE(enumerator.enumerate());
  std::map<int, std::string> found;
  for (const auto& path : enumerator.paths()) {
    transport::HidDevice probe;
    ASSERT_TRUE(probe.open(path, true, false, true, false)) << path;
    int slot = findSlotOfInterface(transport::pathVendor(path), transport::pathProduct(path),
                                   transport::pathInterface(path), transport::pathCollection(path),
                                   probe.caps()->usagePage, probe.caps()->usage);
    const uint16_t collection = transport::pathCollection(path);
    if (collection == 1 || collection == 2) {
      EXPECT_EQ(slot, -1) << path << ": another collection of a supported product";
      continue;
    }
    ASSERT_GE(slot, 0) << path;
    // emplace fails on a repeated key, which catches two interfaces claiming one slot; with the
    // size check below, every slot must be matched exactly once.
    EXPECT_TRUE(found.emplace(slot, path).second) << "slot " << slot << " twice";
  }
  transport::VirtualBus::instance().unplugAll();
  EXPECT_EQ(found.size(), static_cast<std::size_t>(kInterfaceSlotCount));
  EXPECT_EQ(found[10], "virtual:headset#vid_0c76&pid_1630&mi_03");  // no "&col": collection 0
  EXPECT_EQ(found[0], "virtual:keyboard#vid_320f&pid_505b&mi_01&col04");
  EXPECT_EQ(found[7], "virtual:mouse-receiver#vid_320f&pid_221d&mi_01&col03");
}

TEST(DeviceCatalogue, SlotsPairUpWithTheirPartners) {
  for (int i = 0; i < kInterfaceSlotCount; ++i) {
    const InterfaceSlot& s = interfaceSlot(i);
    // Every slot starts unused and without a path.
    EXPECT_EQ(s.inUse, 0);
    EXPECT_TRUE(s.path.empty());
    if (!s.hasPartner) continue;
    const InterfaceSlot& p = interfaceSlot(s.partnerSlot);
    // Partnering is mutual: the partner's partner is this slot, with the same role but another
    // product id.
    EXPECT_EQ(p.partnerSlot, i) << i;
    EXPECT_EQ(p.role, s.role) << i;
    EXPECT_NE(p.productId, s.productId) << i;
  }
  // The type code is part of the match: under the same ids, the receiver mouse type finds slot 7
  // and the wired mouse type finds nothing.
  EXPECT_EQ(findInterface(0x320F, 0x221D, kMouseReceiver, kRoleEvent), 7);
  EXPECT_EQ(findInterface(0x320F, 0x221D, kMouseWired, kRoleEvent), -1);
  // Collection 1 of the keyboard product, with usage page 1 and usage 6, matches no slot.
  EXPECT_EQ(findSlotOfInterface(0x320F, 0x505B, 1, 1, 0x0001, 0x0006), -1);
}

TEST(DeviceCatalogue, SameInterfaceComparesIdentityOnly) {
  InterfaceSlot a = interfaceSlot(4);
  InterfaceSlot b = a;
  b.inUse = 1;
  b.path = "/dev/hidraw7#vid_320f&pid_221c&mi_01&col04";
  b.partnerSlot = 0;
  b.hasPartner = 0;
  EXPECT_TRUE(sameInterface(a, b));
  // Each of the eight identity fields, bumped by one through a pointer to member, must make the
  // two slots differ.
  for (uint16_t InterfaceSlot::*field : {&InterfaceSlot::vendorId, &InterfaceSlot::productId,
                                         &InterfaceSlot::interfaceNumber, &InterfaceSlot::collectionNumber,
                                         &InterfaceSlot::typeCode, &InterfaceSlot::role, &InterfaceSlot::usagePage,
                                         &InterfaceSlot::usage}) {
    InterfaceSlot c = a;
    c.*field = static_cast<uint16_t>(c.*field + 1);
    EXPECT_FALSE(sameInterface(a, c));
  }
}

TEST(DeviceCatalogue, SlotsResolveToTheirCatalogueRows) {
  struct Case {
    int slot;
    int row;
  } cases[] = {
      {0, 1}, {1, 1},    // keyboard by cable
      {2, -1}, {3, -1},  // keyboard receiver: reaches the keyboard's entry through its partner only
      {4, 0}, {5, 0},    // mouse by cable
      {6, 0}, {7, 0},    // mouse receiver shares the cable mouse's row
      {8, 2}, {9, 2},    // mouse pad
      {10, 3},           // headset
      {11, -1}, {-1, -1},
  };
  // Slots 2 and 3 resolve to no row, and out-of-range slots 11 and -1 also give -1.
  for (const auto& c : cases) EXPECT_EQ(catalogueRowOfSlot(c.slot), c.row) << "slot " << c.slot;
  // The second argument picks a variant, and slot 8 has no row for variant 1.
  EXPECT_EQ(catalogueRowOfSlot(8, 1), -1);  // a variant no row has
  EXPECT_EQ(catalogueRow(3).kindName, "HD");
  EXPECT_EQ(pageRow(1).keyCount, 170);
  EXPECT_EQ(pageRow(0).powerPanel, 1);
}

TEST(DeviceCatalogue, IconFamiliesByTypeCodeAndVariant) {
  struct Case {
    int type, variant;
    const char* family;
  } cases[] = {{1, 0, "kb"}, {2, 0, "ms"}, {3, 0, "hard_mp"}, {3, 1, "soft_mp"}, {3, 2, ""},
               {4, 0, "hd"}, {7, 0, "hd"}, {5, 0, "hub"},     {9, 0, "unknow"}, {0, 0, "unknow"}};
  // Types 4 and 7 share the hd family, type 3 with variant 2 has no family, and unlisted types
  // fall to unknow.
  for (const auto& c : cases) EXPECT_EQ(iconFamily(c.type, c.variant).name, c.family) << c.type << "/" << c.variant;
  IconFamily kb = iconFamily(1, 0);
  // An image path is common/device_ico/, then the family name, then _device_ and the state, ending
  // in .png.
  EXPECT_EQ(kb.normalImage(), "common/device_ico/kb_device_normal.png");
  EXPECT_EQ(kb.synchroSelectedImage(), "common/device_ico/kb_device_synchro_selected.png");
  EXPECT_EQ(iconFamily(7, 0).nameTextKey(), "hd_device_name_text");
}

}  // namespace
}  // namespace zarvix::device
