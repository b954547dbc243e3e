#pragma once

// In-process stand-ins for HID interfaces. A plugged virtual device appears in the
// enumeration beside the hidraw nodes and opens as a HidNode whose descriptor is one end
// of a SOCK_SEQPACKET pair, so reads, time-outs and cancels take the same poll() path as
// real devices. Like hidraw, every open handle receives every input report.

#include "transport/hid_node.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zarvix::transport {

class VirtualDevice;
class WakeEvent;

// Tells the watchers of the bus that a device came or went.
class VirtualBusNotifier {
 public:
  void add(const WakeEvent* event);
  void remove(const WakeEvent* event);
  void notify();

 private:
  std::mutex mutex_;
  std::vector<const WakeEvent*> events_;
};

// Readable after every plug and unplug of a virtual device from its creation on; the
// discovery thread polls it, as it polls the kernel's hotplug monitor for hidraw nodes.
class VirtualBusWatch {
 public:
  explicit VirtualBusWatch(std::shared_ptr<VirtualBusNotifier> notifier);
  ~VirtualBusWatch();
  VirtualBusWatch(const VirtualBusWatch&) = delete;
  VirtualBusWatch& operator=(const VirtualBusWatch&) = delete;

  int fd() const;
  // True when a device came or went since the last drain.
  bool drain();

 private:
  std::shared_ptr<VirtualBusNotifier> notifier_;
  std::unique_ptr<WakeEvent> event_;
};

// The firmware behind a virtual device. Calls are serialised per device.
class VirtualDeviceModel {
 public:
  virtual ~VirtualDeviceModel() = default;
  // A report written by the program (`outputReport` false) or sent as SET_REPORT (true).
  // The model answers through device.reply() or device.sendInputReport().
  virtual void onReport(VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) = 0;
};

struct VirtualDeviceSpec {
  std::string name;             // node becomes "virtual:<name>"
  uint16_t vendor = 0;
  uint16_t product = 0;
  int interfaceNumber = -1;
  std::vector<uint8_t> reportDescriptor;
};

// Ways a device can misbehave, for tests and for trying the program's error paths.
enum class VirtualFault {
  None,
  NoAnswer,       // takes reports, never replies
  WrongEcho,      // replies with byte 3 changed
  ShortReply,     // replies with only the first kShortReplyLength bytes
  Stall,          // takes no report: writes wait out their time-out
  VanishOnWrite,  // takes the next report, then is unplugged before it can reply
};
inline constexpr std::size_t kShortReplyLength = 8;

class VirtualDevice : public std::enable_shared_from_this<VirtualDevice> {
 public:
  VirtualDevice(VirtualDeviceSpec spec, std::shared_ptr<VirtualDeviceModel> model,
                std::shared_ptr<VirtualBusNotifier> notifier = nullptr);
  ~VirtualDevice();
  VirtualDevice(const VirtualDevice&) = delete;
  VirtualDevice& operator=(const VirtualDevice&) = delete;

  const VirtualDeviceSpec& spec() const { return spec_; }
  std::string node() const;
  bool present() const { return present_.load(); }
  // Differs for every plug, so a device plugged again under the same node is a new one.
  uint64_t plugSerial() const { return plugSerial_; }

  // Spontaneous input report (device notification, key event) to every open handle.
  void sendInputReport(std::span<const uint8_t> report);
  // A reply to the program, after the reply delay plus `extraDelayMs`, filtered by the fault.
  void reply(std::span<const uint8_t> report, int extraDelayMs = 0);

  void setFault(VirtualFault fault) { fault_.store(fault); }
  void setReplyDelay(int ms) { replyDelayMs_.store(ms); }
  // Replies go out at the next tick of a fixed grid of this period (0: off), as an
  // interrupt endpoint is polled once per USB frame: a report taken anywhere in a frame is
  // answered at the frame's end, so a host that writes again at once loses nothing to
  // its own overhead.
  void setFrameGrid(std::chrono::microseconds period) { frameGridUs_.store(period.count()); }
  uint64_t reportsTaken() const { return reportsTaken_.load(); }

  // Called by the node and the bus.
  bool takeReport(std::span<const uint8_t> report, bool outputReport, int timeoutMs, int cancelFd);
  int attachHandle();  // returns the program's end, or -1
  void detachHandle(int programFd);
  void unplug();

 private:
  const uint64_t plugSerial_;
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::vector<uint8_t> bytes;
  };
  void deliver(std::span<const uint8_t> report);
  void scheduleLocked(Pending pending);
  void runDelayed();

  const VirtualDeviceSpec spec_;
  const std::shared_ptr<VirtualDeviceModel> model_;
  // A device may vanish by itself (a fault), not only through the bus.
  const std::shared_ptr<VirtualBusNotifier> notifier_;
  std::mutex modelMutex_;

  std::atomic<bool> present_{true};
  std::atomic<VirtualFault> fault_{VirtualFault::None};
  std::atomic<int> replyDelayMs_{0};
  std::atomic<std::int64_t> frameGridUs_{0};
  const std::chrono::steady_clock::time_point gridEpoch_ = std::chrono::steady_clock::now();
  std::atomic<uint64_t> reportsTaken_{0};

  std::mutex mutex_;  // guards everything below
  struct Handle {
    int programFd;
    int deviceFd;
  };
  std::vector<Handle> handles_;
  std::deque<Pending> pending_;
  std::condition_variable pendingChanged_;
  std::thread delayThread_;
  bool stopping_ = false;
};

class VirtualBus {
 public:
  static VirtualBus& instance();

  // Replaces a present device of the same name.
  std::shared_ptr<VirtualDevice> plug(VirtualDeviceSpec spec, std::shared_ptr<VirtualDeviceModel> model);
  bool unplug(std::string_view name);
  void unplugAll();
  std::shared_ptr<VirtualDevice> find(std::string_view name) const;
  std::vector<std::shared_ptr<VirtualDevice>> present() const;
  std::unique_ptr<VirtualBusWatch> watch();

  std::unique_ptr<HidNode> open(std::string_view node, std::string* error);

 private:
  const std::shared_ptr<VirtualBusNotifier> notifier_ = std::make_shared<VirtualBusNotifier>();
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<VirtualDevice>> devices_;
};

}  // namespace zarvix::transport
