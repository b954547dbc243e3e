#pragma once

// The list of present HID interface paths, one per top-level collection, from the
// hidraw nodes of sysfs and the plugged virtual devices.

#include "transport/hid_node.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarvix::transport {

class HidEnumerator {
 public:
  HidEnumerator() = default;
  explicit HidEnumerator(HidRoots roots) : roots_(std::move(roots)), ownRoots_(true) {}

  // Rebuilds the list and resets the cursor. A node that vanishes while it is read is
  // left out; the call fails, with an empty list, only when the hidraw class directory
  // exists but cannot be listed: then nothing is known about the nodes.
  bool enumerate();
  // The path at the cursor, advancing it; null at the end or before enumerate().
  const std::string* next();
  void release();

  const std::vector<std::string>& paths() const { return paths_; }
  // Parallel to paths(): which plug of the device the path belongs to. A device
  // unplugged and plugged again between two scans keeps its path but not its key.
  const std::vector<std::string>& instanceKeys() const { return instanceKeys_; }

 private:
  struct CachedNode {
    std::string instanceKey;
    std::vector<std::string> paths;
  };
  const HidRoots& roots() const { return ownRoots_ ? roots_ : hidRoots(); }
  const std::vector<std::string>* pathsOfHidraw(const std::string& name);

  HidRoots roots_;
  bool ownRoots_ = false;
  std::vector<std::string> paths_;
  std::vector<std::string> instanceKeys_;
  std::size_t cursor_ = 0;
  bool listed_ = false;
  // Descriptors of a node never change while its device instance stays plugged, so the
  // 100 ms scan only reads them again after a re-plug.
  std::unordered_map<std::string, CachedNode> cache_;
};

// The interface paths of one node: one per top-level collection of its descriptor.
std::vector<std::string> interfacePathsOf(std::string_view node, uint16_t vendor, uint16_t product,
                                          int interfaceNumber, std::span<const uint8_t> descriptor);

}  // namespace zarvix::transport
