/*
 * Echoes written reports; with the link down, reports longer than three bytes return with byte 3
 * set to the receiver-absent marker.
 */
#include "sim/echo_model.h"

#include "transport/hid_channel.h"

#include <vector>

namespace zarvix::sim {

void EchoModel::onReport(transport::VirtualDevice& device, std::span<const uint8_t> report, bool outputReport) {
  if (outputReport) return;
  if (linkUp_.load() || report.size() <= 3) {
    device.reply(report);
    return;
  }
  std::vector<uint8_t> reply(report.begin(), report.end());
  reply[3] = transport::kReceiverAbsentMarker;
  device.reply(reply);
}

}  // namespace zarvix::sim
