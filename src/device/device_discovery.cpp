#include "device/device_discovery.h"

#include "core/debug_log.h"
#include "transport/hid_device.h"
#include "transport/hid_path_identity.h"

#include <algorithm>
#include <unordered_map>

namespace zarvix::device {

namespace {
std::array<InterfaceSlot, kInterfaceSlotCount> freshSlots() {
  std::array<InterfaceSlot, kInterfaceSlotCount> s;
  for (int i = 0; i < kInterfaceSlotCount; ++i) s[i] = interfaceSlot(i);
  return s;
}

bool isFree(const InterfaceSlot& s) { return !s.inUse && s.path.empty(); }
}  // namespace

DeviceDiscovery::DeviceDiscovery(DiscoveryEvents events) : events_(std::move(events)), slots_(freshSlots()) {}

DeviceDiscovery::DeviceDiscovery(DiscoveryEvents events, transport::HidRoots roots)
    : events_(std::move(events)), enumerator_(std::move(roots)), slots_(freshSlots()) {}

DeviceDiscovery::~DeviceDiscovery() { stop(); }

void DeviceDiscovery::start(std::chrono::milliseconds period) {
  thread_.start([this, period](const core::StopEvent& stop) {
    while (!stop.isSet()) {
      scanOnce();
      if (stop.waitFor(period)) break;
    }
    ZARVIX_DEBUG_LOG("抓取设备线程设定退出");
  });
}

core::StopOutcome DeviceDiscovery::stop() { return thread_.stop(); }

std::array<InterfaceSlot, kInterfaceSlotCount> DeviceDiscovery::slotTable() const {
  std::lock_guard lock(mutex_);
  return slots_;
}

void DeviceDiscovery::attachFree(const std::string& path, const std::string& instanceKey) {
  const uint16_t vid = transport::pathVendor(path), pid = transport::pathProduct(path);
  const uint16_t iface = transport::pathInterface(path), col = transport::pathCollection(path);
  {
    std::lock_guard lock(mutex_);
    const bool candidate = std::any_of(slots_.begin(), slots_.end(), [&](const InterfaceSlot& s) {
      return isFree(s) && s.vendorId == vid && s.productId == pid && s.interfaceNumber == iface &&
             s.collectionNumber == col;
    });
    if (!candidate) return;
  }
  // Probe the collection for its usage; read access is all it needs.
  transport::HidDevice probe;
  if (!probe.open(path, true, false, true, false)) return;  // tried again at the next scan
  const auto caps = probe.caps();
  const int slot = findSlotOfInterface(probe.vendorId(), probe.productId(), iface, col, caps->usagePage, caps->usage);
  probe.close();
  if (slot < 0) return;
  {
    std::lock_guard lock(mutex_);
    InterfaceSlot& s = slots_[slot];
    if (!isFree(s)) return;
    s.inUse = 1;
    s.path = path;
  }
  slotInstances_[std::size_t(slot)] = instanceKey;
  if (events_.attach) events_.attach(slot, path);
}

void DeviceDiscovery::scanOnce() {
  if (!enumerator_.enumerate()) {
    ZARVIX_DEBUG_LOG("HID enumeration failed; scanning again");
    return;
  }
  const auto& present = enumerator_.paths();
  const auto& instances = enumerator_.instanceKeys();

  bool anyFree;
  {
    std::lock_guard lock(mutex_);
    anyFree = std::any_of(slots_.begin(), slots_.end(), isFree);
  }
  if (anyFree)
    for (std::size_t i = 0; i < present.size(); ++i) attachFree(present[i], instances[i]);

  // A slot stays only while its interface is listed from the same plug: a device that
  // was unplugged and plugged again between two scans is detached now and attached
  // afresh at the next scan, so nobody keeps a handle to the vanished one.
  std::unordered_map<std::string, const std::string*> listed;
  for (std::size_t i = 0; i < present.size(); ++i) listed.emplace(present[i], &instances[i]);
  std::vector<int> gone;
  {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < kInterfaceSlotCount; ++i) {
      InterfaceSlot& s = slots_[i];
      if (!s.inUse) continue;
      const auto it = listed.find(s.path);
      if (it != listed.end() && *it->second == slotInstances_[std::size_t(i)]) continue;
      slotInstances_[std::size_t(i)].clear();
      s.inUse = 0;
      s.path.clear();
      gone.push_back(i);
    }
  }
  for (int slot : gone)
    if (events_.detach) events_.detach(slot);

  if (!firstScanReported_) {
    firstScanReported_ = true;
    if (events_.firstScanDone) events_.firstScanDone();
  }
}

}  // namespace zarvix::device
