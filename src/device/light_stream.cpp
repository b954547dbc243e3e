/*
 * Builds 64-byte reports with report id 4 for the device's lighting. A frame is split into chunks,
 * and each chunk carries its length, a 16-bit offset and a 16-bit sum of bytes 3..63. Each chunk
 * is exchanged on the command channel, and the status byte of its reply is checked.
 */
#include "device/light_stream.h"

#include "core/debug_log.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace zarvix::device {

namespace {
constexpr std::size_t kPayloadOffset = 8;
constexpr std::size_t kReportBytes = 64;
constexpr std::uint8_t kReportId = 0x04;
constexpr std::uint8_t kStatusFailed = 0xFF;
constexpr std::uint8_t kStatusRefused = 0xFE;
}  // namespace

int streamLightFrame(transport::HidChannel& channel, const std::uint8_t* bytes, std::size_t length) {
  if (!channel.isOpen()) return transport::kExchangeChannelClosed;
  // Frames are not sent through a receiver, and this counts as success.
  if (channel.mode() == transport::ChannelMode::Receiver) return transport::kExchangeOk;
  if (!bytes) length = 0;
  const std::size_t chunk = std::max<std::size_t>(channel.chunkSize(), 1);
  // For example, a chunk size of 50 and 120 bytes send offsets 0, 50 and 100 with lengths 50, 50
  // and 20. A null buffer sends nothing.
  for (std::size_t position = 0; position < length; position += chunk) {
    const std::size_t n = std::min(chunk, length - position);
    std::array<std::uint8_t, kReportBytes> packet{};
    packet[0] = kReportId;
    packet[3] = kStreamFrameCommand;
    packet[4] = static_cast<std::uint8_t>(n);
    // Offset low byte first: offset 300 is sent as 0x2C, 0x01.
    packet[5] = static_cast<std::uint8_t>(position);
    packet[6] = static_cast<std::uint8_t>(position >> 8);
    std::copy_n(bytes + position, std::min(n, kReportBytes - kPayloadOffset), packet.begin() + kPayloadOffset);
    unsigned sum = 0;
    for (std::size_t i = 3; i < kReportBytes; ++i) sum += packet[i];
    packet[1] = static_cast<std::uint8_t>(sum);
    packet[2] = static_cast<std::uint8_t>(sum >> 8);

    // Only this chunk is skipped while the channel is busy; the chunks after it are still tried.
    if (channel.busy()) {
      ZARVIX_DEBUG_LOG(kFrameDroppedLine);
      continue;
    }
    std::array<std::uint8_t, kReportBytes> reply{};
    int result;
    {
      std::lock_guard lock(channel.lightingLock());
      result = channel.quietExchange(packet.data(), packet.size(), reply.data(), reply.size(), nullptr);
    }
    if (result != transport::kExchangeOk) return result;
    // Byte 7 of the reply holds the status. The first chunk that fails ends the frame with -102
    // (failed) or -103 (refused).
    if (reply[7] == kStatusFailed) return -102;
    if (reply[7] == kStatusRefused) return -103;
  }
  return transport::kExchangeOk;
}

int sendLightControlOn(transport::HidChannel& channel) {
  if (!channel.isOpen()) return transport::kExchangeChannelClosed;
  std::array<std::uint8_t, kReportBytes> packet{};
  packet[0] = kReportId;
  packet[1] = kLightControlOnCommand;  // checksum of bytes 3..63: the command byte alone
  packet[3] = kLightControlOnCommand;
  std::array<std::uint8_t, kReportBytes> reply{};
  std::lock_guard lock(channel.commandLock());
  const int result = channel.exchange(packet.data(), packet.size(), reply.data(), reply.size(), nullptr);
  if (result != transport::kExchangeOk) return result;
  if (reply[7] == kStatusFailed) return -102;
  if (reply[7] == kStatusRefused) return -103;
  return result;
}

}  // namespace zarvix::device
