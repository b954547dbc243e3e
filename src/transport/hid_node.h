#pragma once

// An opened HID node: the kernel's /dev/hidrawN or an in-process virtual device.
// Both give a pollable descriptor that yields one input report per read, so the
// waiting, time-out and cancel logic of HidDevice is the same for both.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvix::transport {

// Where the sysfs and device trees live; tests point these at fixture trees.
struct HidRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
};
const HidRoots& hidRoots();
// Set before any enumeration or open runs; not synchronised with them.
void setHidRoots(HidRoots roots);

struct HidNodeInfo {
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::vector<uint8_t> reportDescriptor;
};

enum class NodeReadStatus { Report, NoData, Gone };

class HidNode {
 public:
  virtual ~HidNode() = default;

  virtual const HidNodeInfo& info() const = 0;

  // Readable when an input report waits; hang-up or error once the device is gone.
  virtual int pollFd() const = 0;

  // Takes one waiting input report without blocking. `length` gets its byte count.
  virtual NodeReadStatus readReport(std::span<uint8_t> buffer, std::size_t& length) = 0;

  // Sends one report (byte 0 = report ID). Waits at most `timeoutMs` (-1: no limit) for the
  // device to take it, returning early when `cancelFd` becomes readable.
  virtual bool writeReport(std::span<const uint8_t> report, int timeoutMs, int cancelFd) = 0;

  // Sends one output report as a SET_REPORT request on the control endpoint.
  virtual bool sendOutputReport(std::span<const uint8_t> report) = 0;
};

inline constexpr std::string_view kVirtualNodePrefix = "virtual:";

// Opens the node part of an interface path. Returns null when it cannot be opened;
// `error` then says why.
std::unique_ptr<HidNode> openHidNode(std::string_view node, bool read, bool write,
                                     std::string* error = nullptr);

}  // namespace zarvix::transport
