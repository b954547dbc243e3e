#include "device/device_discovery.h"

#include "core/debug_log.h"
#include "transport/hid_device.h"
#include "transport/hid_path_identity.h"
#include "transport/hidraw_monitor.h"
#include "transport/virtual_bus.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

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

void DeviceDiscovery::start(std::chrono::milliseconds fallbackPeriod) {
  thread_.start([this, fallbackPeriod](const core::StopEvent& stop) { run(stop, true, fallbackPeriod); }, "zx-discovery");
}

void DeviceDiscovery::startPolling(std::chrono::milliseconds period) {
  thread_.start([this, period](const core::StopEvent& stop) { run(stop, false, period); }, "zx-discovery");
}

core::StopOutcome DeviceDiscovery::stop() {
  // The stop event itself is a condition variable; the wake-up puts it into the poll set.
  return thread_.stop(core::kThreadStopBound, [this] { wake_.signal(); });
}

void DeviceDiscovery::requestRescan() { wake_.signal(); }

void DeviceDiscovery::run(const core::StopEvent& stop, bool hotplug, std::chrono::milliseconds period) {
  wake_.drain();  // a wake-up left from an earlier stop
  const auto busWatch = transport::VirtualBus::instance().watch();
  std::unique_ptr<transport::HidrawMonitor> monitor;
  const auto fallBack = [&](const std::string& why) {
    monitor.reset();
    ZARVIX_DEBUG_LOG("no hidraw hotplug monitor (" + why + "); scanning every " +
                     std::to_string(period.count()) + " ms");
  };
  if (hotplug) {
    std::string why;
    monitor = transport::HidrawMonitor::open(&why);
    if (!monitor) fallBack(why);
  }

  while (!stop.isSet()) {
    scanOnce();
    // Wait for an event, a retry that falls due, or the stop. With a monitor and nothing
    // pending the wait has no end: an idle program is never woken by this thread.
    for (;;) {
      int wait = msUntilRetry();
      if (!monitor) wait = wait < 0 ? int(period.count()) : std::min(wait, int(period.count()));
      pollfd fds[3] = {{wake_.fd(), POLLIN, 0}, {busWatch->fd(), POLLIN, 0}, {monitor ? monitor->fd() : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 3, wait);
      if (stop.isSet()) break;
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        if (!monitor) {
          stop.waitFor(period);
          break;
        }
        fallBack("poll failed");
        continue;
      }
      if (ready == 0) break;  // a retry or the period is due
      bool changed = false;
      if (fds[0].revents) changed |= wake_.drain();
      if (fds[1].revents) changed |= busWatch->drain();
      if (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        fallBack("monitor socket failed");
        changed = true;  // events may have been lost with it
      } else if (fds[2].revents) {
        // The kernel source also wakes us for other subsystems' events: those change nothing.
        changed |= monitor->drain();
      }
      if (changed) break;
    }
  }
  ZARVIX_DEBUG_LOG("抓取设备线程设定退出");
}

int DeviceDiscovery::msUntilRetry() const {
  if (!rescanDue_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*rescanDue_ - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, kRetryLongestDelay.count())) : 0;
}

void DeviceDiscovery::scheduleRetry(Retry& retry, const std::string& instanceKey, Clock::time_point now) {
  if (retry.delay.count() == 0 || retry.instanceKey != instanceKey) {
    retry.instanceKey = instanceKey;
    retry.delay = kRetryFirstDelay;
  } else {
    retry.delay = std::min(retry.delay * 2, kRetryLongestDelay);
  }
  retry.due = now + retry.delay;
  if (!rescanDue_ || retry.due < *rescanDue_) rescanDue_ = retry.due;
}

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
  if (!probe.open(path, true, false, true, false)) {
    // Tried again by itself: the event that listed the node may be the last one for it.
    Retry retry;
    if (auto it = probeRetries_.find(path); it != probeRetries_.end()) retry = it->second;
    scheduleRetry(retry, instanceKey, Clock::now());
    nextProbeRetries_[path] = std::move(retry);
    return;
  }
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
  scanCount_.fetch_add(1);
  const auto now = Clock::now();
  const bool listed = enumerator_.enumerate();
  rescanDue_.reset();
  if (!listed) {
    // Nothing is known about the nodes: the slots stay as they are until a listing works.
    ZARVIX_DEBUG_LOG("HID enumeration failed; slots kept, scanning again");
    scheduleRetry(listingRetry_, {}, now);
    for (const auto& [path, retry] : probeRetries_) rescanDue_ = std::min(*rescanDue_, retry.due);
  } else {
    listingRetry_ = {};
    const auto& present = enumerator_.paths();
    const auto& instances = enumerator_.instanceKeys();

    bool anyFree;
    {
      std::lock_guard lock(mutex_);
      anyFree = std::any_of(slots_.begin(), slots_.end(), isFree);
    }
    // Only candidates that fail again are kept: retries end when a node is gone, opens,
    // or is no longer wanted.
    nextProbeRetries_.clear();
    if (anyFree)
      for (std::size_t i = 0; i < present.size(); ++i) attachFree(present[i], instances[i]);
    probeRetries_.swap(nextProbeRetries_);

    // A slot stays only while its interface is listed from the same plug: a device that
    // was unplugged and plugged again between two scans is detached now and attached
    // afresh by the next pass, so nobody keeps a handle to the vanished one.
    std::unordered_map<std::string, const std::string*> listedPaths;
    for (std::size_t i = 0; i < present.size(); ++i) listedPaths.emplace(present[i], &instances[i]);
    std::vector<int> gone;
    {
      std::lock_guard lock(mutex_);
      for (int i = 0; i < kInterfaceSlotCount; ++i) {
        InterfaceSlot& s = slots_[i];
        if (!s.inUse) continue;
        const auto it = listedPaths.find(s.path);
        if (it != listedPaths.end() && *it->second == slotInstances_[std::size_t(i)]) continue;
        slotInstances_[std::size_t(i)].clear();
        s.inUse = 0;
        s.path.clear();
        gone.push_back(i);
      }
    }
    for (int slot : gone)
      if (events_.detach) events_.detach(slot);
    // That next pass comes at once: no event may follow a re-plug that was seen in one go.
    if (!gone.empty()) rescanDue_ = now;
  }

  if (!firstScanReported_) {
    // Also after a failed listing: the window waits for this to show itself.
    firstScanReported_ = true;
    if (events_.firstScanDone) events_.firstScanDone();
  }
}

}  // namespace zarvix::device
