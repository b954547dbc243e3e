#pragma once

// The model each virtual device runs, by name, and the devices ZARVIX_VIRTUAL_DEVICES
// asks for. Every program that plugs virtual devices by name goes through here, so a
// kind that gets its firmware model gets it everywhere at once.

#include "transport/virtual_bus.h"

#include <memory>
#include <string_view>
#include <vector>

namespace zarvix::sim {

// Plugs the named device with the model that stands in for it: the keyboard's firmware on
// its cable and its receiver (one keyboard behind both), an echo for the others until
// they have theirs. Null for a name the catalogue does not know.
std::shared_ptr<transport::VirtualDevice> plugModelledDevice(std::string_view name);

// A receiver, whose device can be switched off behind it.
bool isVirtualReceiver(std::string_view name);
// Switches the device behind the named receiver off (the receiver answers 0xAA) or on
// again. The device keeps its state when the receiver is unplugged and plugged again.
// false for a name that is no receiver.
bool setVirtualLinkUp(std::string_view name, bool up);

// ZARVIX_VIRTUAL_DEVICES is set to something other than blanks: the program runs with
// virtual devices, and they may be plugged and unplugged while it runs.
bool virtualDevicesRequested();
// Plugs what ZARVIX_VIRTUAL_DEVICES names, each with its model; unknown names go to the
// debug log.
std::vector<std::shared_ptr<transport::VirtualDevice>> plugVirtualDevicesFromEnvironment();

}  // namespace zarvix::sim
