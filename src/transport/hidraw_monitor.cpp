#include "transport/hidraw_monitor.h"

#include <libudev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvix::transport {

std::unique_ptr<HidrawMonitor> HidrawMonitor::open(std::string* why) {
  auto fail = [why](const char* what) -> std::unique_ptr<HidrawMonitor> {
    if (why) *why = std::string(what) + ": " + std::strerror(errno);
    return nullptr;
  };
  struct udev* udev = ::udev_new();
  if (!udev) return fail("udev_new");
  // udev's own events arrive once the node's permissions are set; without a running udev
  // (containers, minimal systems) nobody would send them, so listen to the kernel instead.
  const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  struct udev_monitor* monitor = ::udev_monitor_new_from_netlink(udev, source);
  if (!monitor) {
    ::udev_unref(udev);
    return fail("udev_monitor_new_from_netlink");
  }
  if (::udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      ::udev_monitor_enable_receiving(monitor) < 0 || ::udev_monitor_get_fd(monitor) < 0) {
    ::udev_monitor_unref(monitor);
    ::udev_unref(udev);
    return fail("udev monitor");
  }
  return std::unique_ptr<HidrawMonitor>(new HidrawMonitor(udev, monitor, source));
}

HidrawMonitor::~HidrawMonitor() {
  ::udev_monitor_unref(monitor_);
  ::udev_unref(udev_);
}

int HidrawMonitor::fd() const { return ::udev_monitor_get_fd(monitor_); }

bool HidrawMonitor::drain() {
  bool any = false;
  // The monitor's socket does not block: null means nothing is left (or only events of
  // other subsystems, which the kernel source does not filter out before us).
  for (;;) {
    errno = 0;
    struct udev_device* device = ::udev_monitor_receive_device(monitor_);
    if (!device) break;
    any = true;
    ::udev_device_unref(device);
  }
  // A burst that overflowed the socket's buffer lost events we cannot name.
  return any || errno == ENOBUFS;
}

}  // namespace zarvix::transport
