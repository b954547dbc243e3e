/*
 * Turns plug commands into text and back, and applies them to the virtual bus. The tables kFaults
 * and kActions pair each word with its enum and serve both directions. parsePlugCommand splits the
 * text, picks the action by its first word, checks the word count and passes the rest to
 * makePlugCommand, which normalises and validates. plugCommandText writes from the same tables, so
 * its output parses back. applyPlugCommand plugs through the modelled devices, and routes link-off
 * and none to the receiver's link switch.
 */
#include "sim/plug_control.h"

#include "sim/virtual_catalogue.h"
#include "sim/virtual_devices.h"
#include "transport/virtual_bus.h"

#include <array>
#include <utility>

namespace zarvix::sim {
namespace {

// This order is the order plugFaultNames lists and the order error messages show.
constexpr std::array<std::pair<std::string_view, PlugFault>, 7> kFaults{{
    {"no-answer", PlugFault::NoAnswer},
    {"wrong-echo", PlugFault::WrongEcho},
    {"short", PlugFault::Short},
    {"stall", PlugFault::Stall},
    {"vanish", PlugFault::Vanish},
    {"link-off", PlugFault::LinkOff},
    {"none", PlugFault::None},
}};

constexpr std::array<std::pair<std::string_view, PlugAction>, 3> kActions{{
    {"plug", PlugAction::Plug},
    {"unplug", PlugAction::Unplug},
    {"fault", PlugAction::Fault},
}};

std::string joined(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

std::vector<std::string_view> receiverNames() {
  std::vector<std::string_view> out;
  for (std::string_view n : virtualDeviceNames())
    if (isVirtualReceiver(n)) out.push_back(n);
  return out;
}

// LinkOff and None fall to VirtualFault::None. applyPlugCommand handles both of them itself and
// never passes them here.
transport::VirtualFault busFault(PlugFault fault) {
  switch (fault) {
    case PlugFault::NoAnswer: return transport::VirtualFault::NoAnswer;
    case PlugFault::WrongEcho: return transport::VirtualFault::WrongEcho;
    case PlugFault::Short: return transport::VirtualFault::ShortReply;
    case PlugFault::Stall: return transport::VirtualFault::Stall;
    case PlugFault::Vanish: return transport::VirtualFault::VanishOnWrite;
    default: return transport::VirtualFault::None;
  }
}

// Splits at single spaces; "" for a missing word.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // Using <= keeps a trailing empty word, and the empty text gives one empty word. This means w[0]
  // always exists for the parser. For example, "plug keyboard " yields three words.
  while (at <= text.size()) {
    std::size_t space = text.find(' ', at);
    if (space == std::string_view::npos) space = text.size();
    out.push_back(text.substr(at, space - at));
    at = space + 1;
  }
  return out;
}

}  // namespace

const std::vector<std::string_view>& plugFaultNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const auto& f : kFaults) n.push_back(f.first);
    return n;
  }();
  return names;
}

std::optional<PlugFault> plugFaultNamed(std::string_view name) {
  for (const auto& f : kFaults)
    if (f.first == name) return f.second;
  return std::nullopt;
}

PlugCommandParse makePlugCommand(PlugAction action, std::string_view device, std::string_view fault) {
  PlugCommand command;
  command.action = action;
  command.device = normalisedVirtualName(device);
  // The catalogue is searched by the normalised name, but the error quotes what was typed.
  if (!virtualDeviceSpec(command.device))
    return {std::nullopt, "unknown virtual device \"" + std::string(device) + "\" (names: " +
                              joined(virtualDeviceNames()) + ")"};
  // Plug and unplug commands keep fault None and never read `fault`.
  if (action != PlugAction::Fault) return {std::move(command), {}};

  const auto kind = plugFaultNamed(normalisedVirtualName(fault));
  if (!kind)
    return {std::nullopt,
            "unknown fault \"" + std::string(fault) + "\" (kinds: " + joined(plugFaultNames()) + ")"};
  if (*kind == PlugFault::LinkOff && !isVirtualReceiver(command.device))
    return {std::nullopt, "link-off switches off the device behind a receiver; " + command.device +
                              " is none (receivers: " + joined(receiverNames()) + ")"};
  command.fault = *kind;
  return {std::move(command), {}};
}

std::string plugCommandText(const PlugCommand& command) {
  std::string text;
  for (const auto& a : kActions)
    if (a.second == command.action) text = a.first;
  text += ' ' + command.device;
  if (command.action == PlugAction::Fault)
    for (const auto& f : kFaults)
      if (f.second == command.fault) text += ' ' + std::string(f.first);
  return text;
}

PlugCommandParse parsePlugCommand(std::string_view text) {
  const std::vector<std::string_view> w = words(text);
  for (const auto& a : kActions) {
    // An action word with the wrong word count breaks to the generic error. For example, "fault
    // keyboard" has 2 words where 3 are expected.
    if (a.first != w[0]) continue;
    const std::size_t expected = a.second == PlugAction::Fault ? 3 : 2;
    if (w.size() != expected) break;
    return makePlugCommand(a.second, w[1], expected == 3 ? w[2] : std::string_view());
  }
  return {std::nullopt, "not a plug command: \"" + std::string(text) + "\""};
}

std::string applyPlugCommand(const PlugCommand& command) {
  auto& bus = transport::VirtualBus::instance();
  const auto device = bus.find(command.device);
  // A device the bus still finds can report itself not present. For plug and fault, that counts as
  // absent.
  const bool present = device && device->present();
  switch (command.action) {
    case PlugAction::Plug:
      if (present) return {};
      return plugModelledDevice(command.device) ? std::string() : "cannot plug " + command.device;
    case PlugAction::Unplug:
      // An unknown name on the bus is a no-op that succeeds.
      if (device) bus.unplug(command.device);
      return {};
    case PlugAction::Fault:
      break;
  }
  if (!present) return command.device + " is not plugged";
  switch (command.fault) {
    case PlugFault::LinkOff:
      // Link-off leaves any bus fault in place.
      setVirtualLinkUp(command.device, false);
      break;
    case PlugFault::None:
      // None also tries to switch the link back up. For devices without a link switch this does
      // nothing.
      device->setFault(transport::VirtualFault::None);
      setVirtualLinkUp(command.device, true);
      break;
    default:
      device->setFault(busFault(command.fault));
      break;
  }
  return {};
}

}  // namespace zarvix::sim
