// Lists the HID interfaces the program can see, with the identity the device
// discovery matches on: a quick check of access rights and of what is plugged in.

#include "core/debug_log.h"
#include "sim/virtual_devices.h"
#include "transport/hid_device.h"
#include "transport/hid_enumerator.h"
#include "transport/hid_path_identity.h"

#include <cstdio>

using namespace zarvix;

int main() {
  core::configureDebugLogFromEnvironment();
  auto virtualDevices = sim::plugVirtualDevicesFromEnvironment();

  transport::HidEnumerator enumerator;
  if (!enumerator.enumerate()) {
    std::fprintf(stderr, "zarvix-hid-list: cannot list HID interfaces\n");
    return 1;
  }
  std::printf("%-48s %-6s %-6s %-3s %-3s %-6s %-6s\n", "interface", "vendor", "product", "if", "col",
              "page", "usage");
  int count = 0;
  while (const std::string* path = enumerator.next()) {
    transport::HidDevice device;
    // Read access only: enough for the identity, and allowed where writing is not.
    const bool opened = device.open(*path, true, false, true, false);
    auto caps = device.caps();
    std::printf("%-48s 0x%04x 0x%04x  %-3u %-3u ", path->c_str(), transport::pathVendor(*path),
                transport::pathProduct(*path), transport::pathInterface(*path),
                transport::pathCollection(*path));
    if (opened && caps)
      std::printf("0x%04x 0x%04x\n", caps->usagePage, caps->usage);
    else
      std::printf("(no access)\n");
    ++count;
  }
  std::printf("%d interface(s)\n", count);
  transport::VirtualBus::instance().unplugAll();
  return 0;
}
