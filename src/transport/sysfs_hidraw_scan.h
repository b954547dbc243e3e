#pragma once

// What sysfs tells about one hidraw node: identity from the HID device's uevent,
// the USB interface number, and the report descriptor.

#include "transport/hid_node.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::transport {

inline constexpr uint16_t kBusUsb = 0x03;

struct SysfsHidrawEntry {
  std::string name;          // "hidraw3"
  std::string devNode;       // "<dev root>/hidraw3"
  uint16_t bus = 0;
  uint16_t vendor = 0;
  uint16_t product = 0;
  int interfaceNumber = -1;  // -1 when the node is not a USB interface
  std::vector<uint8_t> reportDescriptor;
};

// Names of the entries of <sys>/class/hidraw, unsorted. Empty when the directory does
// not exist (no hidraw driver); nothing when it exists but cannot be read.
std::optional<std::vector<std::string>> listHidrawNames(const HidRoots& roots);

// Identifies the HID device instance behind a node ("0003:320F:505B.0007"); it changes
// whenever the device is plugged again, so it keys caches. Empty when the node is gone.
std::string hidrawInstanceKey(const HidRoots& roots, std::string_view name);

// Reads everything of one node; nothing when the node vanished or its files are unreadable.
std::optional<SysfsHidrawEntry> readHidrawEntry(const HidRoots& roots, std::string_view name);

// Parses "HID_ID=0003:0000320F:0000505B" out of a uevent text.
bool parseHidId(std::string_view uevent, uint16_t& bus, uint16_t& vendor, uint16_t& product);

}  // namespace zarvix::transport
