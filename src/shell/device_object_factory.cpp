/*
 * Maps the root tags of device page layouts to device kinds and makes the device object of a kind.
 * A tag's position in the tag table is its kind's value, and the makers table is indexed the same
 * way. A maker set through setDeviceMaker comes first; with none set, the keyboard gets its own
 * class and every other kind gets the base device object. makeDeviceObjectForTag chains the tag
 * lookup and the creation.
 */
#include "shell/device_object_factory.h"

#include "keyboard/zarvix_keyboard_device.h"

#include <array>

namespace zarvix::shell {

namespace {

// The order must follow DeviceKind's numbering, because the index found here is cast straight to a
// kind.
constexpr std::array<const char*, device::kCatalogueCount> kRootTags = {
    "ZarvixMouseDevice", "ZarvixKeyboardDevice", "ZarvixMousePadDevice", "ZarvixHQ7120Device"};

std::array<DeviceMaker, device::kCatalogueCount>& makers() {
  // Created on first use with every maker empty, so each kind starts on its own class.
  static std::array<DeviceMaker, device::kCatalogueCount> table;
  return table;
}

device::CZarvixUSBDevice* makeOwnClass(device::DeviceKind kind) {
  if (kind == device::DeviceKind::Keyboard) return new keyboard::CZarvixKeyboardDevice;
  return new device::CZarvixUSBDevice;
}

}  // namespace

std::optional<device::DeviceKind> deviceKindOfTag(const QString& tag) {
  for (std::size_t i = 0; i < kRootTags.size(); ++i)
    if (tag.compare(QLatin1String(kRootTags[i]), Qt::CaseInsensitive) == 0) return device::DeviceKind(int(i));
  return std::nullopt;
}

device::CZarvixUSBDevice* makeDeviceObject(device::DeviceKind kind) {
  const int index = int(kind);
  // A value outside the catalogue range gets no object, not an out-of-bounds read.
  if (index < 0 || index >= device::kCatalogueCount) return nullptr;
  // An empty std::function tests false, so a cleared maker falls back to makeOwnClass.
  if (const DeviceMaker& maker = makers()[std::size_t(index)]) return maker();
  return makeOwnClass(kind);
}

device::CZarvixUSBDevice* makeDeviceObjectForTag(const QString& tag) {
  const auto kind = deviceKindOfTag(tag);
  return kind ? makeDeviceObject(*kind) : nullptr;
}

void setDeviceMaker(device::DeviceKind kind, DeviceMaker maker) {
  const int index = int(kind);
  if (index >= 0 && index < device::kCatalogueCount) makers()[std::size_t(index)] = std::move(maker);
}

}  // namespace zarvix::shell
