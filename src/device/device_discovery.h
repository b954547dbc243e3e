#pragma once

// Finds the supported interfaces among the present HID interfaces, every 100 ms, on a
// thread of its own. Attachments and detachments are handed to callbacks that must not
// block (the owner posts them to its UI thread): the UI thread may be waiting for this
// thread to stop.

#include "device/device_catalogue.h"
#include "core/worker_thread.h"
#include "transport/hid_enumerator.h"

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace zarvix::device {

inline constexpr std::chrono::milliseconds kDiscoveryPeriod{100};

struct DiscoveryEvents {
  std::function<void(int slot, const std::string& path)> attach;
  std::function<void(int slot)> detach;
  std::function<void()> firstScanDone;  // once, after the first complete scan
};

class DeviceDiscovery {
 public:
  explicit DeviceDiscovery(DiscoveryEvents events);
  DeviceDiscovery(DiscoveryEvents events, transport::HidRoots roots);
  ~DeviceDiscovery();
  DeviceDiscovery(const DeviceDiscovery&) = delete;
  DeviceDiscovery& operator=(const DeviceDiscovery&) = delete;

  void start(std::chrono::milliseconds period = kDiscoveryPeriod);
  core::StopOutcome stop();

  // One pass: free slots are matched against the present interfaces (probing a
  // candidate for its collection's usage), slots in use whose interface is no longer
  // listed are freed. Called by the thread; tests call it directly.
  void scanOnce();

  // A copy of the eleven slots (in-use flag and path as discovery sees them).
  std::array<InterfaceSlot, kInterfaceSlotCount> slotTable() const;

 private:
  void attachFree(const std::string& path, const std::string& instanceKey);

  DiscoveryEvents events_;
  transport::HidEnumerator enumerator_;
  mutable std::mutex mutex_;  // guards slots_
  std::array<InterfaceSlot, kInterfaceSlotCount> slots_;
  // Discovery thread only: the plug each slot in use was found on.
  std::array<std::string, kInterfaceSlotCount> slotInstances_;
  bool firstScanReported_ = false;
  core::WorkerThread thread_;
};

}  // namespace zarvix::device
