/*
 * Each call wraps the HID channel in a fresh CommandChannel; streamLightFrame first refuses closed
 * or receiver channels and drops the frame while the channel is busy.
 */
#include "lighting/light_stream.h"

#include "protocol/command_channel.h"

namespace zarvix::lighting {

int streamLightFrame(transport::HidChannel& channel, std::span<const std::uint8_t> bytes) {
  if (!channel.isOpen() || channel.mode() == transport::ChannelMode::Receiver) return kFrameNotSent;
  if (channel.busy()) return kFrameDropped;
  protocol::CommandChannel commands(channel);
  return commands.streamFrame(bytes);
}

int sendLightControlOn(transport::HidChannel& channel) {
  protocol::CommandChannel commands(channel);
  return commands.lightControlOn();
}

}  // namespace zarvix::lighting
