/*
 * Holds the process-wide sysfs and dev roots and opens nodes: a node name with the virtual prefix
 * opens on the virtual bus, and any other opens as hidraw under those roots.
 */
#include "transport/hid_node.h"

#include "transport/hidraw_node.h"
#include "transport/virtual_bus.h"

namespace zarvix::transport {
namespace {
HidRoots& roots() {
  static HidRoots r;
  return r;
}
}  // namespace

const HidRoots& hidRoots() { return roots(); }
void setHidRoots(HidRoots r) { roots() = std::move(r); }

std::unique_ptr<HidNode> openHidNode(std::string_view node, bool read, bool write, std::string* error) {
  if (node.starts_with(kVirtualNodePrefix)) return VirtualBus::instance().open(node, error);
  return HidrawNode::open(node, read, write, hidRoots(), error);
}

}  // namespace zarvix::transport
