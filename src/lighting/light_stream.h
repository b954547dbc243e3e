#pragma once

// Streaming a light frame to a device through the command layer, and the back-off
// after a failed send.

#include "transport/hid_channel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvix::lighting {

inline constexpr std::chrono::milliseconds kFailedFrameBackOff{200};

// What a frame send returns: a command result (kFrameSent, or the failure), or one of
// the two outcomes that are neither.
inline constexpr int kFrameSent = transport::kExchangeOk;
inline constexpr int kFrameDropped = 2;  // a command is on the wire: nothing sent, try again
inline constexpr int kFrameNotSent = 3;  // nowhere to stream: channel closed, or the receiver

// Streams `bytes` with the lighting stream command (0x12: keyboard, mouse, mouse pad),
// over the cable only. A frame that finds a command on the wire is dropped whole; a
// command that starts while the frame goes out drops the packets it meets (the frame
// still counts as sent). Otherwise the first failing packet's result (-102/-103 for a
// reply status 0xFF/0xFE).
int streamLightFrame(transport::HidChannel& channel, std::span<const std::uint8_t> bytes);

// Gives the lighting to the software (command 0x1C, keyboards only), under the command
// lock. The exchange's result; 0 when the channel is closed.
int sendLightControlOn(transport::HidChannel& channel);

// After a failed send the stream skips its sends for the back-off time instead of
// sleeping through it.
class FrameBackOff {
 public:
  using Clock = std::chrono::steady_clock;
  bool allows(Clock::time_point now) const { return now >= until_; }
  void failed(Clock::time_point now) { until_ = now + kFailedFrameBackOff; }
  void clear() { until_ = {}; }
  Clock::time_point until() const { return until_; }

 private:
  Clock::time_point until_{};
};

}  // namespace zarvix::lighting
