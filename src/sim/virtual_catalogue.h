#pragma once

// The virtual devices the program can be started with, by name.

#include "transport/virtual_bus.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::sim {

inline constexpr const char* kVirtualDevicesVariable = "ZARVIX_VIRTUAL_DEVICES";

// keyboard, keyboard-receiver, mouse, mouse-receiver, mousepad, headset.
const std::vector<std::string_view>& virtualDeviceNames();
std::optional<transport::VirtualDeviceSpec> virtualDeviceSpec(std::string_view name);

// Plugs the named device with the given model (an echo model when null). The model each
// device runs in the program is chosen in virtual_devices.h.
std::shared_ptr<transport::VirtualDevice> plugVirtualDevice(
    std::string_view name, std::shared_ptr<transport::VirtualDeviceModel> model = nullptr);

struct VirtualSelection {
  std::vector<std::string> names;
  std::vector<std::string> unknown;
};
// "keyboard,mouse", "all", "none" (virtual devices on, none plugged yet), spaces allowed,
// case-insensitive; empty for an empty text.
VirtualSelection parseVirtualSelection(std::string_view text);

// Lower case without surrounding blanks: names as the catalogue spells them.
std::string normalisedVirtualName(std::string_view text);

}  // namespace zarvix::sim
