/*
 * Holds the catalogue of virtual devices and the helpers that read it. Each row gives a name,
 * vendor and product IDs, the interface number and the function that returns its report
 * descriptor. virtualDeviceSpec builds a spec from a row on request, copying the descriptor bytes.
 * plugVirtualDevice plugs that spec on the bus with the given model or a fresh echo model. Lookups
 * compare names exactly, so callers normalise first.
 */
#include "sim/virtual_catalogue.h"

#include "sim/echo_model.h"
#include "sim/virtual_descriptors.h"

#include <algorithm>
#include <cctype>

namespace zarvix::sim {
namespace {

struct Row {
  std::string_view name;
  uint16_t vendor;
  uint16_t product;
  int interfaceNumber;
  std::span<const uint8_t> (*descriptor)();
};

// Keyboard, its receiver and the mousepad share one descriptor. The headset presents interface 3.
constexpr Row kRows[] = {
    {"keyboard", 0x320F, 0x505B, 1, keyboardInterfaceDescriptor},
    {"keyboard-receiver", 0x320F, 0x5088, 1, keyboardInterfaceDescriptor},
    {"mouse", 0x320F, 0x221C, 1, mouseInterfaceDescriptor},
    {"mouse-receiver", 0x320F, 0x221D, 1, mouseInterfaceDescriptor},
    {"mousepad", 0x320F, 0x1004, 1, keyboardInterfaceDescriptor},
    {"headset", 0x0C76, 0x1630, 3, headsetInterfaceDescriptor},
};

}  // namespace

// Only spaces and tabs are trimmed. tolower gets an unsigned char so bytes above 0x7F are valid
// input.
std::string normalisedVirtualName(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

const std::vector<std::string_view>& virtualDeviceNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const Row& r : kRows) n.push_back(r.name);
    return n;
  }();
  return names;
}

std::optional<transport::VirtualDeviceSpec> virtualDeviceSpec(std::string_view name) {
  for (const Row& r : kRows) {
    // The comparison is exact, so "Keyboard" finds no row until normalised.
    if (r.name != name) continue;
    auto bytes = r.descriptor();
    return transport::VirtualDeviceSpec{std::string(r.name), r.vendor, r.product, r.interfaceNumber,
                                        {bytes.begin(), bytes.end()}};
  }
  return std::nullopt;
}

std::shared_ptr<transport::VirtualDevice> plugVirtualDevice(
    std::string_view name, std::shared_ptr<transport::VirtualDeviceModel> model) {
  auto spec = virtualDeviceSpec(name);
  // An unknown name returns before any model is created.
  if (!spec) return nullptr;
  if (!model) model = std::make_shared<EchoModel>();
  return transport::VirtualBus::instance().plug(std::move(*spec), std::move(model));
}

VirtualSelection parseVirtualSelection(std::string_view text) {
  VirtualSelection selection;
  auto add = [&](std::string_view name) {
    if (std::find(selection.names.begin(), selection.names.end(), name) == selection.names.end())
      selection.names.emplace_back(name);
  };
  std::size_t at = 0;
  // Using <= lets a trailing comma yield an empty last item, which is then skipped.
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    std::string item = normalisedVirtualName(text.substr(at, comma - at));
    at = comma + 1;
    // "none" and empty items add nothing, so "none" gives an empty selection.
    if (item.empty() || item == "none") continue;
    // add drops duplicates and keeps first-seen order. For example, "mouse,all" lists mouse first,
    // then the other five in table order.
    if (item == "all") {
      for (std::string_view n : virtualDeviceNames()) add(n);
    } else if (virtualDeviceSpec(item)) {
      add(item);
    } else {
      // Unknown items keep their normalised form and are not deduplicated.
      selection.unknown.push_back(item);
    }
  }
  return selection;
}

}  // namespace zarvix::sim
