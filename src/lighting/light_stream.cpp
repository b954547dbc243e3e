#include "device/light_stream.h"

#include "keyboard/command_channel.h"

namespace zarvix::device {

int streamLightFrame(transport::HidChannel& channel, const std::uint8_t* bytes, std::size_t length) {
  keyboard::KeyboardCommands commands(channel);
  return commands.streamFrame({bytes, bytes ? length : 0});
}

int sendLightControlOn(transport::HidChannel& channel) {
  keyboard::KeyboardCommands commands(channel);
  return commands.lightControlOn();
}

}  // namespace zarvix::device
