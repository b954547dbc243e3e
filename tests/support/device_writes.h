#pragma once

// Waits for a device object's queued writes: a marker write queued behind them answers
// only after every one of them has (their results reach the UI thread first).

#include "device/zarvix_usb_device.h"
#include "platform/pump_until.h"

#include <memory>

namespace zarvix::test_support {

inline bool writesAnswered(device::CZarvixUSBDevice& device, int ms = 3000) {
  auto answered = std::make_shared<bool>(false);
  device.queueWrite({}, [answered](int) { *answered = true; });
  return platform::pumpUntil([answered] { return *answered; }, ms);
}

}  // namespace zarvix::test_support
