/*
 * Builds the list of HID interface paths, with a parallel list of instance keys. enumerate sorts
 * the hidraw names and reuses a node's cached paths while its instance key is unchanged, otherwise
 * reading its descriptor again. It then appends the virtual bus's present devices, keyed by plug
 * serial. next walks the list with a cursor, and release frees it.
 */
#include "transport/hid_enumerator.h"

#include "transport/hid_path_identity.h"
#include "transport/hid_report_descriptor.h"
#include "transport/sysfs_hidraw_scan.h"
#include "transport/virtual_bus.h"

#include <algorithm>

namespace zarvix::transport {
namespace {
// hidraw2 before hidraw10.
bool numericOrder(const std::string& a, const std::string& b) {
  // Shorter names first, then text order within one length: hidraw9, hidraw10, hidraw11.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}
}  // namespace

std::vector<std::string> interfacePathsOf(std::string_view node, uint16_t vendor, uint16_t product,
                                          int interfaceNumber, std::span<const uint8_t> descriptor) {
  std::vector<std::string> paths;
  auto parsed = parseReportDescriptor(descriptor);
  if (!parsed || parsed->collections.empty()) return paths;
  const std::size_t count = parsed->collections.size();
  for (std::size_t i = 0; i < count; ++i)
    paths.push_back(makeInterfacePath(node, vendor, product, interfaceNumber,
                                      count == 1 ? 0 : static_cast<int>(i + 1)));
  return paths;
}

const std::vector<std::string>* HidEnumerator::pathsOfHidraw(const std::string& name) {
  std::string key = hidrawInstanceKey(roots(), name);
  // A node whose instance cannot be identified now loses its cache entry and is left out.
  if (key.empty()) {
    cache_.erase(name);
    return nullptr;
  }
  auto it = cache_.find(name);
  if (it != cache_.end() && it->second.instanceKey == key) return &it->second.paths;

  auto entry = readHidrawEntry(roots(), name);
  if (!entry) {
    cache_.erase(name);
    return nullptr;
  }
  // Inserts or overwrites the entry, replacing the paths of an earlier plug.
  CachedNode& cached = cache_[name];
  cached.instanceKey = std::move(key);
  cached.paths = interfacePathsOf(entry->devNode, entry->vendor, entry->product,
                                  entry->interfaceNumber, entry->reportDescriptor);
  return &cached.paths;
}

bool HidEnumerator::enumerate() {
  paths_.clear();
  instanceKeys_.clear();
  cursor_ = 0;
  // Set before listing, so after a failed scan next() returns null on the empty list.
  listed_ = true;

  std::optional<std::vector<std::string>> listed = listHidrawNames(roots());
  if (!listed) return false;
  std::vector<std::string>& names = *listed;
  // Numeric order keeps the list stable between scans whatever readdir returns.
  std::sort(names.begin(), names.end(), numericOrder);
  for (const std::string& name : names) {
    if (const auto* paths = pathsOfHidraw(name)) {
      paths_.insert(paths_.end(), paths->begin(), paths->end());
      // The key is repeated once per path so instanceKeys_ stays aligned with paths_ index by
      // index.
      instanceKeys_.insert(instanceKeys_.end(), paths->size(), cache_[name].instanceKey);
    }
  }
  // Forget nodes that are gone so the cache stays as small as the device list.
  std::erase_if(cache_, [&](const auto& kv) {
    // binary_search is valid because names was sorted with the same comparator.
    return !std::binary_search(names.begin(), names.end(), kv.first, numericOrder);
  });

  for (const auto& device : VirtualBus::instance().present()) {
    const auto& spec = device->spec();
    auto paths = interfacePathsOf(device->node(), spec.vendor, spec.product, spec.interfaceNumber,
                                  spec.reportDescriptor);
    paths_.insert(paths_.end(), paths.begin(), paths.end());
    // A virtual device plugged again gets a new plug serial and so a new key.
    instanceKeys_.insert(instanceKeys_.end(), paths.size(), "virtual#" + std::to_string(device->plugSerial()));
  }
  return true;
}

const std::string* HidEnumerator::next() {
  if (!listed_ || cursor_ >= paths_.size()) return nullptr;
  return &paths_[cursor_++];
}

void HidEnumerator::release() {
  paths_.clear();
  // Unlike enumerate's clear, this also gives the memory back; cache_ is kept.
  paths_.shrink_to_fit();
  instanceKeys_.clear();
  instanceKeys_.shrink_to_fit();
  cursor_ = 0;
  listed_ = false;
}

}  // namespace zarvix::transport
