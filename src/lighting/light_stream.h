#pragma once

// Streaming a light frame to a device through the command layer, and the back-off
// after a failed send.

#include "transport/hid_channel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zarvix::lighting {

inline constexpr std::chrono::milliseconds kFailedFrameBackOff{200};

// 1 on success, also when nothing had to be sent: through the receiver no frame is
// streamed, and a packet met by a running command is dropped. 0 when the channel is
// closed; otherwise the first failing packet's result (-102/-103 for a reply status
// 0xFF/0xFE).
int streamLightFrame(transport::HidChannel& channel, const std::uint8_t* bytes, std::size_t length);

// Gives the lighting to the software (command 0x1C, keyboards only), under the command
// lock. The exchange's result; 0 when the channel is closed.
int sendLightControlOn(transport::HidChannel& channel);

// After a failed send the frame timer skips its sends for the back-off time, instead
// of the UI thread sleeping through it.
class FrameBackOff {
 public:
  using Clock = std::chrono::steady_clock;
  bool allows(Clock::time_point now) const { return now >= until_; }
  void failed(Clock::time_point now) { until_ = now + kFailedFrameBackOff; }
  void clear() { until_ = {}; }

 private:
  Clock::time_point until_{};
};

}  // namespace zarvix::lighting
