#include "sim/echo_model.h"

namespace zarvix::sim {

void EchoModel::onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) {
  if (!outputReport) device.reply(report);
}

}  // namespace zarvix::sim
