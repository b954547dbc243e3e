/*
 * Decides which model each virtual device runs, and which devices have a link switch. kStandIns
 * pairs each catalogue name with a plug function and, for receivers, a function that switches the
 * device behind it on or off. Both keyboard interfaces run on the shared KeyboardFirmware. The
 * mouse receiver runs on one EchoModel kept for the run, and the rest get fresh echo models. The
 * environment variable picks the devices plugged at start.
 */
#include "sim/virtual_devices.h"

#include "core/debug_log.h"
#include "sim/echo_model.h"
#include "sim/keyboard_firmware.h"
#include "sim/virtual_catalogue.h"

#include <cstdlib>
#include <string>

namespace zarvix::sim {
namespace {

// The mouse behind its receiver: one for the whole run, like the keyboard's firmware.
std::shared_ptr<EchoModel> mouseBehindReceiver() {
  // Kept static, so a re-plugged receiver and the link switch reach the same model.
  static const auto model = std::make_shared<EchoModel>();
  return model;
}

struct StandIn {
  std::string_view name;
  std::shared_ptr<transport::VirtualDevice> (*plug)();
  // A null switch marks a device that is not a receiver, and isVirtualReceiver reads exactly this.
  void (*setLinkUp)(bool);  // receivers only
};

// The keyboard receiver's switch powers the shared firmware, which the cable interface also runs
// on.
const StandIn kStandIns[] = {
    {"keyboard", [] { return plugVirtualKeyboard(false); }, nullptr},
    {"keyboard-receiver", [] { return plugVirtualKeyboard(true); },
     [](bool up) { sharedVirtualKeyboard()->setPoweredOn(up); }},
    {"mouse", [] { return plugVirtualDevice("mouse"); }, nullptr},
    {"mouse-receiver", [] { return plugVirtualDevice("mouse-receiver", mouseBehindReceiver()); },
     [](bool up) { mouseBehindReceiver()->setLinkUp(up); }},
    {"mousepad", [] { return plugVirtualDevice("mousepad"); }, nullptr},
    {"headset", [] { return plugVirtualDevice("headset"); }, nullptr},
};

const StandIn* standIn(std::string_view name) {
  for (const StandIn& s : kStandIns)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace

std::shared_ptr<transport::VirtualDevice> plugModelledDevice(std::string_view name) {
  const StandIn* s = standIn(name);
  return s ? s->plug() : nullptr;
}

bool isVirtualReceiver(std::string_view name) {
  const StandIn* s = standIn(name);
  return s && s->setLinkUp;
}

bool setVirtualLinkUp(std::string_view name, bool up) {
  const StandIn* s = standIn(name);
  // Unknown names and non-receivers return false and change nothing.
  if (!s || !s->setLinkUp) return false;
  s->setLinkUp(up);
  return true;
}

bool virtualDevicesRequested() {
  const char* text = std::getenv(kVirtualDevicesVariable);
  // A variable holding only blanks counts as not requested.
  return text && std::string_view(text).find_first_not_of(" \t") != std::string_view::npos;
}

std::vector<std::shared_ptr<transport::VirtualDevice>> plugVirtualDevicesFromEnvironment() {
  std::vector<std::shared_ptr<transport::VirtualDevice>> plugged;
  const char* text = std::getenv(kVirtualDevicesVariable);
  if (!text) return plugged;
  const VirtualSelection selection = parseVirtualSelection(text);
  // Unknown names are only logged; the rest are still plugged.
  for (const std::string& name : selection.unknown) ZARVIX_DEBUG_LOG("unknown virtual device: " + name);
  for (const std::string& name : selection.names)
    if (auto device = plugModelledDevice(name)) plugged.push_back(std::move(device));
  return plugged;
}

}  // namespace zarvix::sim
