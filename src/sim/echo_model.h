#pragma once

#include "transport/virtual_bus.h"

namespace zarvix::sim {

// Answers every written report with the same bytes: enough for the exchange to find
// its echo. Output reports get no answer, as on the real devices.
class EchoModel final : public transport::VirtualDeviceModel {
 public:
  void onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) override;
};

}  // namespace zarvix::sim
