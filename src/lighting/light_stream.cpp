#include "lighting/light_stream.h"

#include "protocol/command_channel.h"

namespace zarvix::lighting {

int streamLightFrame(transport::HidChannel& channel, const std::uint8_t* bytes, std::size_t length) {
  protocol::CommandChannel commands(channel);
  return commands.streamFrame({bytes, bytes ? length : 0});
}

int sendLightControlOn(transport::HidChannel& channel) {
  protocol::CommandChannel commands(channel);
  return commands.lightControlOn();
}

}  // namespace zarvix::lighting
