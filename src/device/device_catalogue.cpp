/*
 * Holds three fixed tables: HID interface slots, device catalogue rows and device pages. The
 * lookups find indices by exact field matches and return -1 when nothing matches. The row getters
 * use at(), so a bad index throws std::out_of_range. Slots of a product pair their command and
 * event interfaces by role. A wired keyboard or mouse slot names the receiver slot of the same
 * role as its partner, and that receiver slot names it back: 0↔2, 1↔3, 4↔6, 5↔7.
 * catalogueRowOfSlot maps a mouse receiver slot to the wired mouse's catalogue row through that
 * partner. IconFamily builds icon paths from one family name.
 */
#include "device/device_catalogue.h"

#include <array>

namespace zarvix::device {
namespace {

constexpr uint16_t kVendor = 0x320F;
constexpr uint16_t kHeadsetVendor = 0x0C76;
constexpr uint16_t kVendorPage = 0xFF1C, kVendorUsage = 0x92;
constexpr uint16_t kConsumerPage = 0x000C, kConsumerUsage = 0x01;

InterfaceSlot slot(uint16_t vid, uint16_t pid, uint16_t iface, uint16_t col, uint16_t type, uint16_t role,
                   uint16_t page, uint16_t usage, uint16_t hasPartner, uint16_t partner) {
  // Every slot gets 0 for the field after role and a value-initialised last field; only the
  // parameters vary between rows.
  return {vid, pid, iface, col, type, role, 0, page, usage, hasPartner, partner, {}};
}

// Built on first call and shared afterwards.
const std::array<InterfaceSlot, kInterfaceSlotCount>& slots() {
  static const std::array<InterfaceSlot, kInterfaceSlotCount> table = {
      slot(kVendor, 0x505B, 1, 4, kKeyboardWired, kRoleCommand, kVendorPage, kVendorUsage, 1, 2),
      slot(kVendor, 0x505B, 1, 3, kKeyboardWired, kRoleEvent, kConsumerPage, kConsumerUsage, 1, 3),
      slot(kVendor, 0x5088, 1, 4, kKeyboardReceiver, kRoleCommand, kVendorPage, kVendorUsage, 1, 0),
      slot(kVendor, 0x5088, 1, 3, kKeyboardReceiver, kRoleEvent, kConsumerPage, kConsumerUsage, 1, 1),
      slot(kVendor, 0x221C, 1, 4, kMouseWired, kRoleCommand, kVendorPage, kVendorUsage, 1, 6),
      slot(kVendor, 0x221C, 1, 3, kMouseWired, kRoleEvent, kConsumerPage, kConsumerUsage, 1, 7),
      slot(kVendor, 0x221D, 1, 4, kMouseReceiver, kRoleCommand, kVendorPage, kVendorUsage, 1, 4),
      slot(kVendor, 0x221D, 1, 3, kMouseReceiver, kRoleEvent, kConsumerPage, kConsumerUsage, 1, 5),
      slot(kVendor, 0x1004, 1, 4, kMousePad, kRoleCommand, kVendorPage, kVendorUsage, 0, 0),
      slot(kVendor, 0x1004, 1, 3, kMousePad, kRoleEvent, kConsumerPage, kConsumerUsage, 0, 0),
      slot(kHeadsetVendor, 0x1630, 3, 0, kHeadset, kRoleCommand, kConsumerPage, kConsumerUsage, 0, 0),
  };
  return table;
}

constexpr std::string_view kEntryLayout = "XML\\CustomControlXML\\DeviceOption.xml";
constexpr std::string_view kTabHeader = "tab_header_device";
constexpr std::string_view kPowerSwitch = "device_power_switch";

constexpr std::array<DeviceCatalogEntry, kCatalogueCount> kCatalogue = {{
    {kEntryLayout, kTabHeader, kPowerSwitch, "mouse", 1, kVendor, 0x221C, kMouseWired, 0},
    {kEntryLayout, kTabHeader, kPowerSwitch, "keyboard", 0, kVendor, 0x505B, kKeyboardWired, 0},
    {kEntryLayout, kTabHeader, kPowerSwitch, "MousePad", 2, kVendor, 0x1004, kMousePad, 0},
    {kEntryLayout, kTabHeader, kPowerSwitch, "HD", 3, kHeadsetVendor, 0x1630, kHeadset, 0},
}};

// Rows follow kCatalogue's order (mouse, keyboard, mouse pad, headset), so pageRow(i) goes with
// catalogueRow(i).
constexpr std::array<DevicePageEntry, kCatalogueCount> kPages = {{
    {15, 11, 1, -1, "XML\\DeviceXml\\mousedevice.xml", "torvi_light"},
    {170, 170, 0, -1, "XML\\DeviceXml\\keyboarddevice.xml", "torvi_light"},
    {15, 0, 0, -1, "XML\\DeviceXml\\mousepaddevice.xml", "torvi_light"},
    {13, 0, 0, -1, "XML\\DeviceXml\\hq7120device.xml", "torvi_light"},
}};

constexpr std::string_view kIconFolder = "common/device_ico/";

}  // namespace

const InterfaceSlot& interfaceSlot(int index) { return slots().at(static_cast<std::size_t>(index)); }

// Matches vendor, product, type and role only. For example, kVendor, 0x221D, kMouseReceiver,
// kRoleEvent gives slot 7.
int findInterface(uint16_t vendorId, uint16_t productId, uint16_t typeCode, uint16_t role) {
  for (int i = 0; i < kInterfaceSlotCount; ++i) {
    const InterfaceSlot& s = slots()[i];
    if (s.vendorId == vendorId && s.productId == productId && s.typeCode == typeCode && s.role == role) return i;
  }
  return -1;
}

// Matches what an enumerated interface reports: vendor, product, interface and collection numbers,
// usage page and usage.
int findSlotOfInterface(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber,
                        uint16_t collectionNumber, uint16_t usagePage, uint16_t usage) {
  for (int i = 0; i < kInterfaceSlotCount; ++i) {
    const InterfaceSlot& s = slots()[i];
    if (s.vendorId == vendorId && s.productId == productId && s.interfaceNumber == interfaceNumber &&
        s.collectionNumber == collectionNumber && s.usagePage == usagePage && s.usage == usage)
      return i;
  }
  return -1;
}

// Compares every identifying field except the partner fields and the two fields slot() fixes.
bool sameInterface(const InterfaceSlot& a, const InterfaceSlot& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId && a.interfaceNumber == b.interfaceNumber &&
         a.collectionNumber == b.collectionNumber && a.typeCode == b.typeCode && a.role == b.role &&
         a.usagePage == b.usagePage && a.usage == b.usage;
}

int findCatalogueRow(int32_t vendorId, int32_t productId, int32_t typeCode, int32_t variant) {
  for (int i = 0; i < kCatalogueCount; ++i) {
    const DeviceCatalogEntry& e = kCatalogue[i];
    if (e.vendorId == vendorId && e.productId == productId && e.typeCode == typeCode && e.variant == variant)
      return i;
  }
  return -1;
}

const DeviceCatalogEntry& catalogueRow(int index) { return kCatalogue.at(static_cast<std::size_t>(index)); }
const DevicePageEntry& pageRow(int index) { return kPages.at(static_cast<std::size_t>(index)); }

int catalogueRowOfSlot(int slotIndex, int32_t variant) {
  if (slotIndex < 0 || slotIndex >= kInterfaceSlotCount) return -1;
  const InterfaceSlot& s = slots()[slotIndex];
  int32_t vendor = s.vendorId, product = s.productId, type = s.typeCode;
  // Only mouse receivers are mapped. Slot 6 (0x221D) has partner 4, so the lookup uses the cable's
  // product 0x221C under kMouseWired. A keyboard receiver slot keeps 0x5088, which no catalogue
  // row has, so it gives -1.
  if (s.typeCode == kMouseReceiver) {
    type = kMouseWired;
    if (s.hasPartner) {
      const InterfaceSlot& cable = slots().at(s.partnerSlot);
      vendor = cable.vendorId;
      product = cable.productId;
    }
  }
  return findCatalogueRow(vendor, product, type, variant);
}

IconFamily iconFamily(int32_t typeCode, int32_t variant) {
  switch (typeCode) {
    case 1: return {"kb"};
    case 2: return {"ms"};
    // Type 3 picks by variant: 0 gives "hard_mp", 1 gives "soft_mp", any other variant an empty
    // name.
    case 3: return {variant == 0 ? "hard_mp" : variant == 1 ? "soft_mp" : ""};
    case 4:
    case 7: return {"hd"};
    case 5: return {"hub"};
    // Types 4 and 7 share "hd"; every type not listed, including 0 and negatives, falls here.
    default: return {"unknow"};
  }
}

// Example: the family "ms" gives "common/device_ico/ms_device_normal.png"; the other image getters
// differ only in the suffix.
std::string IconFamily::normalImage() const { return std::string(kIconFolder) + std::string(name) + "_device_normal.png"; }
std::string IconFamily::selectedImage() const {
  return std::string(kIconFolder) + std::string(name) + "_device_selected.png";
}
std::string IconFamily::synchroNormalImage() const {
  return std::string(kIconFolder) + std::string(name) + "_device_synchro_normal.png";
}
std::string IconFamily::synchroSelectedImage() const {
  return std::string(kIconFolder) + std::string(name) + "_device_synchro_selected.png";
}
// A text key rather than a path, so it has no icon folder in front.
std::string IconFamily::nameTextKey() const { return std::string(name) + "_device_name_text"; }

}  // namespace zarvix::device
