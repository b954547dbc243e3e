/*
 * Runs one reader thread over an event interface. Each report is read, decoded and reduced to its
 * first usage, which is passed to the handler. stop() cancels the blocking read so the thread can
 * leave its loop.
 */
#include "device/input_reader.h"

#include "core/debug_log.h"

#include <array>

namespace zarvix::device {

// A button item gives its first listed usage, and a missing or zero usage counts as none. A value
// item gives its raw value cut to 16 bits.
bool firstUsage(const transport::HidDevice& device, std::uint16_t* usage) {
  const auto& items = device.inputData();
  if (items.empty() || !items.front().isSet) return false;
  const auto& item = items.front();
  if (item.isButton) {
    if (item.usages.empty() || item.usages.front() == 0) return false;
    *usage = item.usages.front();
  } else {
    *usage = static_cast<std::uint16_t>(item.rawValue);
  }
  return true;
}

void InputReader::start(transport::HidDevice& device, Handler handler, const char* exitLine) {
  stop();
  device_ = &device;
  thread_.start([&device, handler = std::move(handler), exitLine](const core::StopEvent& stop) {
    std::array<std::uint8_t, 64> report{};
    while (!stop.waitFor(std::chrono::milliseconds(1))) {
      if (!device.isOpen()) continue;
      std::size_t got = 0;
      // The read waits without a bound; only the cancel in stop() or a report ends it.
      if (!device.read(report.data(), report.size(), &got, transport::kWaitForever) || got == 0) continue;
      // Checked after the read, so a report that arrives while stop() cancels the read is not
      // handed on.
      if (stop.isSet()) break;
      std::uint16_t usage = 0;
      if (!device.decodeInput(report.data(), got) || !firstUsage(device, &usage)) continue;
      if (handler) handler(usage);
    }
    core::debugLog(exitLine);
  }, "zx-input");
}

core::StopOutcome InputReader::stop(std::chrono::milliseconds bound) {
  transport::HidDevice* device = device_;
  const core::StopOutcome outcome = thread_.stop(bound, [device] {
    if (device) device->cancelPendingIo();
  });
  device_ = nullptr;
  return outcome;
}

}  // namespace zarvix::device
