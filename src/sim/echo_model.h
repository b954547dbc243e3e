#pragma once

#include "transport/virtual_bus.h"

#include <atomic>

namespace zarvix::sim {

// Answers every written report with the same bytes: enough for the exchange to find
// its echo. Output reports get no answer, as on the real devices.
class EchoModel final : public transport::VirtualDeviceModel {
 public:
  void onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) override;

  // Behind a receiver: with the link down the receiver answers 0xAA in byte 3, as it does
  // for a device that is switched off.
  void setLinkUp(bool up) { linkUp_.store(up); }

 private:
  std::atomic<bool> linkUp_{true};
};

}  // namespace zarvix::sim
