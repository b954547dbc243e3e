#pragma once

// A temporary sysfs + /dev tree laid out as the kernel lays out hidraw nodes:
//   sys/devices/.../usb1/1-N/1-N:1.I/bInterfaceNumber
//   sys/devices/.../1-N:1.I/0003:VVVV:PPPP.KKKK/{uevent,report_descriptor}
//   sys/devices/.../0003:VVVV:PPPP.KKKK/hidraw/hidrawX/device -> ../../../0003:VVVV:PPPP.KKKK
//   sys/class/hidraw/hidrawX -> ../../devices/.../hidraw/hidrawX
//   dev/hidrawX (a FIFO, so opening, polling, reading and writing are real)

#include "transport/hid_node.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace zarvix::testing {

class SysfsFixture {
 public:
  SysfsFixture();
  ~SysfsFixture();

  transport::HidRoots roots() const { return {root_ + "/sys", root_ + "/dev"}; }
  const std::string& root() const { return root_; }

  // bus 3 = USB (with an interface directory), others have no USB interface.
  void addNode(const std::string& name, uint16_t bus, uint16_t vendor, uint16_t product,
               int interfaceNumber, std::span<const uint8_t> descriptor);
  // Unplug and plug again under the same name: a new device instance.
  void replugNode(const std::string& name, std::span<const uint8_t> descriptor);
  void removeNode(const std::string& name);
  // Leaves the class link but removes the files behind it, as in the middle of an unplug.
  void breakNode(const std::string& name);

  std::string devNode(const std::string& name) const { return root_ + "/dev/" + name; }

 private:
  struct Node {
    uint16_t bus, vendor, product;
    int interfaceNumber;
    std::string hidDir;
  };
  std::string root_;
  std::map<std::string, Node> nodes_;
  int instance_ = 0;
};

}  // namespace zarvix::testing
