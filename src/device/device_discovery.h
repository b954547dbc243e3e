#pragma once

// Finds the supported interfaces among the present HID interfaces on a thread of its
// own. The thread sleeps until a hidraw node or a virtual device comes or goes, and only
// where the kernel's hotplug events cannot be had does it look every 100 ms.
// Attachments and detachments are handed to callbacks that must not block (the owner
// posts them to its UI thread): the UI thread may be waiting for this thread to stop.

#include "device/device_catalogue.h"
#include "core/worker_thread.h"
#include "transport/hid_enumerator.h"
#include "transport/wake_event.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace zarvix::device {

inline constexpr std::chrono::milliseconds kDiscoveryPeriod{100};
// A scan that could not finish (an interface that would not open yet, a sysfs that could
// not be listed) is repeated after these delays, doubling.
inline constexpr std::chrono::milliseconds kRetryFirstDelay{100};
inline constexpr std::chrono::milliseconds kRetryLongestDelay{2000};

struct DiscoveryEvents {
  std::function<void(int slot, const std::string& path)> attach;
  std::function<void(int slot)> detach;
  std::function<void()> firstScanDone;  // once, after the first scan
};

class DeviceDiscovery {
 public:
  explicit DeviceDiscovery(DiscoveryEvents events);
  DeviceDiscovery(DiscoveryEvents events, transport::HidRoots roots);
  ~DeviceDiscovery();
  DeviceDiscovery(const DeviceDiscovery&) = delete;
  DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

  // Scans at once and then on every hotplug event; every `fallbackPeriod` where no
  // hotplug monitor can be opened.
  void start(std::chrono::milliseconds fallbackPeriod = kDiscoveryPeriod);
  // Scans every `period` without asking for hotplug events, as the fallback does.
  void startPolling(std::chrono::milliseconds period = kDiscoveryPeriod);
  core::StopOutcome stop();

  // One pass: free slots are matched against the present interfaces (probing a
  // candidate for its collection's usage), slots in use whose interface is no longer
  // listed are freed. Called by the thread; tests call it directly while it is stopped.
  void scanOnce();
  // Makes the running thread scan again soon, for changes no hotplug event announces.
  void requestRescan();
  // Passes made so far, by the thread or by scanOnce().
  uint64_t scanCount() const { return scanCount_.load(); }

  // A copy of the eleven slots (in-use flag and path as discovery sees them).
  std::array<InterfaceSlot, kInterfaceSlotCount> slotTable() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Retry {
    std::string instanceKey;
    std::chrono::milliseconds delay{};
    Clock::time_point due;
  };

  void run(const core::StopEvent& stop, bool hotplug, std::chrono::milliseconds period);
  void attachFree(const std::string& path, const std::string& instanceKey);
  void scheduleRetry(Retry& retry, const std::string& instanceKey, Clock::time_point now);
  // Milliseconds until the next pass is due without any event: -1 for none.
  int msUntilRetry() const;

  DiscoveryEvents events_;
  transport::HidEnumerator enumerator_;
  mutable std::mutex mutex_;  // guards slots_
  std::array<InterfaceSlot, kInterfaceSlotCount> slots_;
  bool firstScanReported_ = false;
  std::atomic<uint64_t> scanCount_{0};
  // Set by stop() and requestRescan(): part of the thread's wait, so both end it at once.
  transport::WakeEvent wake_;

  // Discovery thread only (or scanOnce() while the thread is stopped).
  // The plug each slot in use was found on.
  std::array<std::string, kInterfaceSlotCount> slotInstances_;
  // Candidates whose probe failed, by path: a node can be listed before it can be opened
  // (udev still setting its permissions), and no further event may come for it.
  std::unordered_map<std::string, Retry> probeRetries_;
  std::unordered_map<std::string, Retry> nextProbeRetries_;
  Retry listingRetry_;              // while sysfs cannot be listed
  std::optional<Clock::time_point> rescanDue_;

  core::WorkerThread thread_;
};

}  // namespace zarvix::device
