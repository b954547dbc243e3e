#pragma once

// The kernel's hotplug events of hidraw nodes as a descriptor to poll, so the discovery
// thread sleeps until a node comes or goes instead of listing sysfs ten times a second.

#include <memory>
#include <string>

struct udev;
struct udev_monitor;

namespace zarvix::transport {

class HidrawMonitor {
 public:
  // Null when no monitor can be opened; `why` then says what failed.
  static std::unique_ptr<HidrawMonitor> open(std::string* why = nullptr);
  ~HidrawMonitor();
  HidrawMonitor(const HidrawMonitor&) = delete;
  HidrawMonitor& operator=(const HidrawMonitor&) = delete;

  int fd() const;
  // "udev" when events come after udev has set up the node, "kernel" when no udev runs.
  const char* source() const { return source_; }
  // Takes every waiting event. True when at least one concerned a hidraw node, or when
  // events were lost: the caller must then look at the nodes again.
  bool drain();

 private:
  HidrawMonitor(struct udev* udev, struct udev_monitor* monitor, const char* source)
      : udev_(udev), monitor_(monitor), source_(source) {}
  struct udev* udev_;
  struct udev_monitor* monitor_;
  const char* source_;
};

}  // namespace zarvix::transport
