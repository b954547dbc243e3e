#pragma once

// The supported peripherals, fixed at build time: the HID interfaces the discovery
// matches, the device list entry of each kind, and the size of each kind's page.

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvix::device {

enum class DeviceKind : int { Mouse = 0, Keyboard = 1, MousePad = 2, Headset = 3 };

// Model code of an interface; device objects keep the cable code.
enum DeviceTypeCode : uint16_t {
  kKeyboardWired = 1,
  kMouseWired = 2,
  kMousePad = 3,
  kMouseReceiver = 6,
  kHeadset = 7,
  kKeyboardReceiver = 9,
};

inline constexpr uint16_t kRoleCommand = 0;   // vendor collection: every command
inline constexpr uint16_t kRoleEvent = 255;   // consumer collection: read by the input thread

struct InterfaceSlot {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t interfaceNumber = 0;
  uint16_t collectionNumber = 0;  // 0 when the path has no "&col"
  uint16_t typeCode = 0;
  uint16_t role = 0;
  uint16_t inUse = 0;             // set by discovery while a present interface occupies it
  uint16_t usagePage = 0;
  uint16_t usage = 0;
  uint16_t hasPartner = 0;        // the same device is also reached through another slot
  uint16_t partnerSlot = 0;       // the slot of the same role reached the other way
  std::string path;               // of the present interface; empty in the table
};

inline constexpr int kInterfaceSlotCount = 11;
inline constexpr int kCatalogueCount = 4;

// Row `index` of the table as built (in use 0, path empty); index 0..10.
const InterfaceSlot& interfaceSlot(int index);

// First slot whose vendor, product, type code and role match; -1 when none.
int findInterface(uint16_t vendorId, uint16_t productId, uint16_t typeCode, uint16_t role);

// The slot of a present interface: vendor, product, interface and collection number
// (from its path) and the usage page and usage of its collection must all match. -1 when
// none does, e.g. another collection of a supported product.
int findSlotOfInterface(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber,
                        uint16_t collectionNumber, uint16_t usagePage, uint16_t usage);

// The identity fields only: in-use flag, partner fields and path are not compared.
bool sameInterface(const InterfaceSlot& a, const InterfaceSlot& b);

struct DeviceCatalogEntry {
  std::string_view entryLayout;     // skin file of the device list entry
  std::string_view tabHeaderName;   // option group of the entries' select buttons
  std::string_view powerSwitchName; // tab container of the power panels
  std::string_view kindName;
  int32_t deviceNumber;
  int32_t vendorId;
  int32_t productId;
  int32_t typeCode;
  int32_t variant;
};

struct DevicePageEntry {
  int32_t lightPointCount;
  int32_t keyCount;
  int32_t powerPanel;  // 1: the power status is polled and shown
  int32_t kindValue;
  std::string_view pageLayout;
  std::string_view lightConfigurationName;
};

// First catalogue index whose four key fields match; -1 when none.
int findCatalogueRow(int32_t vendorId, int32_t productId, int32_t typeCode, int32_t variant);
// Index 0..3 (= DeviceKind).
const DeviceCatalogEntry& catalogueRow(int index);
const DevicePageEntry& pageRow(int index);

// The catalogue row of a present interface's slot: the mouse receiver is looked up as
// the cable mouse (through its partner); every other slot with its own identity, so
// the keyboard's receiver slots find no row of their own. -1 when there is none.
int catalogueRowOfSlot(int slotIndex, int32_t variant = 0);

// Images and name text of a device list entry, chosen by (type code, variant).
struct IconFamily {
  std::string_view name;  // empty: leave the entry's images as they are
  std::string normalImage() const;
  std::string selectedImage() const;
  std::string synchroNormalImage() const;
  std::string synchroSelectedImage() const;
  std::string nameTextKey() const;
};
inline constexpr std::string_view kInitialIconFamily = "unknow";
IconFamily iconFamily(int32_t typeCode, int32_t variant);

}  // namespace zarvix::device
