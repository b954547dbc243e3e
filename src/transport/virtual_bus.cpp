/*
 * Simulates HID devices in process. VirtualBus keeps the named devices and opens VirtualNode
 * handles, each one end of a SOCK_SEQPACKET pair whose other end the VirtualDevice keeps in
 * handles_. A report the program writes goes through takeReport to the model under modelMutex_.
 * The model's answers go through reply(), which applies the fault and then either sends at once to
 * every handle or queues the answer by due time for a delay thread started on first use. unplug()
 * closes every device end, drops queued answers, stops the delay thread and wakes every
 * VirtualBusWatch through the shared notifier.
 */
#include "transport/virtual_bus.h"

#include "core/thread_name.h"
#include "transport/hidraw_node.h"
#include "transport/wake_event.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zarvix::transport {
namespace {

class VirtualNode final : public HidNode {
 public:
  // The node shares ownership of the device, so an open handle keeps it alive after the bus has
  // dropped it.
  VirtualNode(std::shared_ptr<VirtualDevice> device, int fd) : device_(std::move(device)), fd_(fd) {
    const auto& spec = device_->spec();
    info_ = {spec.vendor, spec.product, spec.reportDescriptor};
  }
  ~VirtualNode() override {
    // The device closes its own end of this pair and stops sending to it. After an unplug the
    // lookup finds nothing, because unplug has already closed that end.
    device_->detachHandle(fd_);
    ::close(fd_);
  }

  const HidNodeInfo& info() const override { return info_; }
  int pollFd() const override { return fd_; }

  NodeReadStatus readReport(std::span<uint8_t> buffer, std::size_t& length) override {
    for (;;) {
      // A SEQPACKET socket keeps report boundaries, so each recv returns one report. A buffer
      // smaller than the report gets only its start, and the rest is discarded.
      ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n > 0) {
        length = static_cast<std::size_t>(n);
        return NodeReadStatus::Report;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return NodeReadStatus::NoData;
      // A return of 0 means the device end was closed, as unplug does.
      return NodeReadStatus::Gone;
    }
  }

  bool writeReport(std::span<const uint8_t> report, int timeoutMs, int cancelFd) override {
    return device_->takeReport(report, false, timeoutMs, cancelFd);
  }
  bool sendOutputReport(std::span<const uint8_t> report) override {
    // A time-out of 0 and no cancel make a stalled device fail this call at once.
    return device_->takeReport(report, true, 0, -1);
  }

 private:
  std::shared_ptr<VirtualDevice> device_;
  int fd_;
  HidNodeInfo info_;
};

}  // namespace

namespace {
// Gives each device a distinct serial. It is atomic because devices can be constructed on any
// thread.
std::atomic<uint64_t> nextPlugSerial{1};
}

void VirtualBusNotifier::add(const WakeEvent* event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
}

void VirtualBusNotifier::remove(const WakeEvent* event) {
  std::lock_guard lock(mutex_);
  std::erase(events_, event);
}

void VirtualBusNotifier::notify() {
  // Under the lock: a watch being removed is not signalled after remove() returned.
  std::lock_guard lock(mutex_);
  for (const WakeEvent* event : events_) event->signal();
}

VirtualBusWatch::VirtualBusWatch(std::shared_ptr<VirtualBusNotifier> notifier)
    : notifier_(std::move(notifier)), event_(std::make_unique<WakeEvent>()) {
  // Registering in the constructor makes the watch see every plug or unplug from its creation on.
  notifier_->add(event_.get());
}

VirtualBusWatch::~VirtualBusWatch() { notifier_->remove(event_.get()); }

int VirtualBusWatch::fd() const { return event_->fd(); }

bool VirtualBusWatch::drain() { return event_->drain(); }

VirtualDevice::VirtualDevice(VirtualDeviceSpec spec, std::shared_ptr<VirtualDeviceModel> model,
                             std::shared_ptr<VirtualBusNotifier> notifier)
    : plugSerial_(nextPlugSerial.fetch_add(1)),
      spec_(std::move(spec)),
      model_(std::move(model)),
      notifier_(std::move(notifier)) {}

VirtualDevice::~VirtualDevice() { unplug(); }

std::string VirtualDevice::node() const { return std::string(kVirtualNodePrefix) + spec_.name; }

bool VirtualDevice::takeReport(std::span<const uint8_t> report, bool outputReport, int timeoutMs,
                               int cancelFd) {
  // An unplugged device takes nothing, and the write fails.
  if (!present_.load()) return false;
  switch (fault_.load()) {
    case VirtualFault::Stall:
      // A stalled endpoint: the write waits out its time-out (or its cancel).
      if (timeoutMs != 0) waitReady(-1, 0, timeoutMs, cancelFd);
      return false;
    case VirtualFault::VanishOnWrite:
      reportsTaken_.fetch_add(1);
      // The report is counted, then the device is unplugged on the writer's thread. The write
      // still succeeds, and the program then finds its handle hung up while it waits for an
      // answer.
      unplug();
      return true;
    default:
      break;
  }
  reportsTaken_.fetch_add(1);
  if (model_) {
    std::lock_guard lock(modelMutex_);
    // modelMutex_ serialises model calls per device. The model may call reply(), which locks only
    // mutex_.
    model_->onReport(*this, report, outputReport);
  }
  return true;
}

void VirtualDevice::reply(std::span<const uint8_t> report, int extraDelayMs) {
  std::vector<uint8_t> bytes(report.begin(), report.end());
  switch (fault_.load()) {
    case VirtualFault::NoAnswer:
      return;
    case VirtualFault::WrongEcho:
      // Reports of 3 bytes or fewer pass unchanged.
      if (bytes.size() > 3) bytes[3] = static_cast<uint8_t>(bytes[3] ^ 0xFF);
      break;
    case VirtualFault::ShortReply:
      if (bytes.size() > kShortReplyLength) bytes.resize(kShortReplyLength);
      break;
    default:
      break;
  }
  // A negative extra delay counts as 0.
  int delay = replyDelayMs_.load() + std::max(0, extraDelayMs);
  const std::chrono::microseconds grid(frameGridUs_.load());
  // With no delay and no grid, the answer is sent on the caller's thread, and no delay thread is
  // started.
  if (delay <= 0 && grid.count() <= 0) {
    deliver(bytes);
    return;
  }
  auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
  if (grid.count() > 0) {
    // With the epoch at 0 and a grid of 1000 µs, a due time of 2300 µs gives 2 whole frames, plus
    // 1 makes 3, so the answer is due at 3000 µs. A due time of 2000 µs also gives 3000: the
    // answer always lands on the next tick after its due time.
    const auto frames = std::chrono::duration_cast<std::chrono::microseconds>(due - gridEpoch_) / grid + 1;
    due = gridEpoch_ + frames * grid;
  }
  std::lock_guard lock(mutex_);
  // The check is under mutex_, so an answer that races an unplug is dropped rather than queued
  // after pending_ was cleared.
  if (!present_.load()) return;
  scheduleLocked({due, std::move(bytes)});
}

void VirtualDevice::sendInputReport(std::span<const uint8_t> report) { deliver(report); }

void VirtualDevice::deliver(std::span<const uint8_t> report) {
  std::lock_guard lock(mutex_);
  for (const Handle& h : handles_) {
    // A handle whose queue is full loses the report, as the kernel's report list does.
    ::send(h.deviceFd, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
}

void VirtualDevice::scheduleLocked(Pending pending) {
  // upper_bound puts a new entry after any with the same due time, so equal times go out in
  // arrival order.
  auto at = std::upper_bound(pending_.begin(), pending_.end(), pending.due,
                             [](auto due, const Pending& p) { return due < p.due; });
  pending_.insert(at, std::move(pending));
  // The thread captures this, so unplug, which the destructor calls, must stop and join it before
  // the device goes.
  if (!delayThread_.joinable()) delayThread_ = std::thread([this] {
    core::nameThisThread("zx-virtual");
    runDelayed();
  });
  // This wakes the thread so that a new, earlier front entry shortens its current wait.
  pendingChanged_.notify_one();
}

void VirtualDevice::runDelayed() {
  // The reply delay stands for the device's latency: without this the kernel may let the
  // timer run 50 µs late, which on a 1 ms delay is 5 % of the device's speed.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (pending_.empty()) {
      // After any wake-up the loop checks stopping_ and the queue again.
      pendingChanged_.wait(lock);
      continue;
    }
    auto due = pending_.front().due;
    if (std::chrono::steady_clock::now() < due) {
      pendingChanged_.wait_until(lock, due);
      continue;
    }
    std::vector<uint8_t> bytes = std::move(pending_.front().bytes);
    pending_.pop_front();
    // Sent under mutex_ and without blocking, like deliver: a handle with a full queue loses the
    // answer.
    for (const Handle& h : handles_)
      ::send(h.deviceFd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
}

int VirtualDevice::attachHandle() {
  std::lock_guard lock(mutex_);
  // No handle opens on an unplugged device, so VirtualBus::open reports it as absent.
  if (!present_.load()) return -1;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  // fds[0] goes to the program. fds[1] is the device's end and is closed by detachHandle or
  // unplug.
  handles_.push_back({fds[0], fds[1]});
  return fds[0];
}

void VirtualDevice::detachHandle(int programFd) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(handles_.begin(), handles_.end(),
                         [&](const Handle& h) { return h.programFd == programFd; });
  if (it == handles_.end()) return;
  ::close(it->deviceFd);
  handles_.erase(it);
}

void VirtualDevice::unplug() {
  std::thread delayThread;
  bool wasPresent;
  {
    std::lock_guard lock(mutex_);
    // exchange lets only the first unplug notify. A later call, such as the destructor after a bus
    // unplug, still cleans up but wakes nobody.
    wasPresent = present_.exchange(false);
    // Closing our ends hangs up every open handle: pending reads end at once.
    for (const Handle& h : handles_) ::close(h.deviceFd);
    handles_.clear();
    pending_.clear();
    stopping_ = true;
    pendingChanged_.notify_all();
    // The thread is moved out and joined after the lock is released, because runDelayed needs
    // mutex_ to see stopping_.
    delayThread = std::move(delayThread_);
  }
  if (delayThread.joinable()) {
    // A thread cannot join itself, so that case detaches instead.
    if (delayThread.get_id() == std::this_thread::get_id())
      delayThread.detach();
    else
      delayThread.join();
  }
  if (wasPresent && notifier_) notifier_->notify();
}

VirtualBus& VirtualBus::instance() {
  static VirtualBus bus;
  return bus;
}

std::shared_ptr<VirtualDevice> VirtualBus::plug(VirtualDeviceSpec spec,
                                                std::shared_ptr<VirtualDeviceModel> model) {
  // Every device gets the bus's notifier, so a device that unplugs by itself through a fault still
  // wakes the watchers.
  auto device = std::make_shared<VirtualDevice>(std::move(spec), std::move(model), notifier_);
  std::shared_ptr<VirtualDevice> replaced;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const auto& d) { return d->spec().name == device->spec().name; });
    if (it != devices_.end()) {
      replaced = std::move(*it);
      *it = device;
    } else {
      devices_.push_back(device);
    }
  }
  // The replaced device is unplugged outside the bus lock. Its notify and the one below fold into
  // a single wake-up per watch until that watch drains.
  if (replaced) replaced->unplug();
  notifier_->notify();
  return device;
}

bool VirtualBus::unplug(std::string_view name) {
  std::shared_ptr<VirtualDevice> gone;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const auto& d) { return d->spec().name == name; });
    if (it == devices_.end()) return false;
    gone = std::move(*it);
    devices_.erase(it);
  }
  // The device's own unplug notifies the watchers. If a fault had already unplugged it, nobody is
  // woken again.
  gone->unplug();
  return true;
}

void VirtualBus::unplugAll() {
  std::vector<std::shared_ptr<VirtualDevice>> gone;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the list under the lock, and each device is then unplugged without holding
    // it.
    gone.swap(devices_);
  }
  for (auto& d : gone) d->unplug();
}

std::shared_ptr<VirtualDevice> VirtualBus::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& d : devices_)
    if (d->spec().name == name) return d;
  return nullptr;
}

std::vector<std::shared_ptr<VirtualDevice>> VirtualBus::present() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<VirtualDevice>> out;
  for (const auto& d : devices_)
    if (d->present()) out.push_back(d);
  return out;
}

std::unique_ptr<VirtualBusWatch> VirtualBus::watch() { return std::make_unique<VirtualBusWatch>(notifier_); }

std::unique_ptr<HidNode> VirtualBus::open(std::string_view node, std::string* error) {
  // The prefix is cut off by its length without being checked, so node must start with
  // kVirtualNodePrefix.
  std::string_view name = node.substr(kVirtualNodePrefix.size());
  auto device = find(name);
  // A device that is found but already unplugged fails just like a missing one.
  int fd = device ? device->attachHandle() : -1;
  if (fd < 0) {
    if (error) *error = "virtual device not present: " + std::string(name);
    return nullptr;
  }
  return std::make_unique<VirtualNode>(std::move(device), fd);
}

}  // namespace zarvix::transport
