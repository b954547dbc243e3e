#pragma once

// Makes the device object of a device kind, for the root tags of the device page
// layouts ("ZarvixKeyboardDevice", ...). The keyboard has its own class; the other kinds
// are the base device object until theirs arrive. A kind's maker can be replaced (tests
// use their own devices).

#include "device/device_catalogue.h"
#include "device/zarvix_usb_device.h"

#include <QString>

#include <functional>
#include <optional>

namespace zarvix::shell {

using DeviceMaker = std::function<device::CZarvixUSBDevice*()>;

// The kind a page layout's root tag stands for; none for any other tag.
std::optional<device::DeviceKind> deviceKindOfTag(const QString& tag);
device::CZarvixUSBDevice* makeDeviceObject(device::DeviceKind kind);
// nullptr for a tag that is not a device page root.
device::CZarvixUSBDevice* makeDeviceObjectForTag(const QString& tag);
// An empty maker restores the kind's own class. UI thread only.
void setDeviceMaker(device::DeviceKind kind, DeviceMaker maker);

}  // namespace zarvix::shell
