/*
 * Turns a key picture into the device's light frame by writing each key position's colour into its
 * mapped LED slot. The encoder closure owns the slot map and one frame buffer that it reuses on
 * every call, copying the frame into the sender's byte vector.
 */
#include "keyboard/keyboard_frame_encoder.h"

#include <algorithm>

namespace zarvix::keyboard {

void buildLightFrame(std::span<const lighting::KeyColour> picture, std::span<const std::uint8_t> ledSlotMap,
                     protocol::LightFrame& frame) {
  // The frame is reused across calls, so clearing it keeps slots from an earlier picture from
  // staying lit.
  frame.fill(0);
  // The shortest of map, picture and key positions bounds the loop, so a short map or picture
  // leaves the remaining slots at 0.
  const std::size_t keys = std::min({ledSlotMap.size(), picture.size(), std::size_t(lighting::kKeyPositionCount)});
  for (std::size_t i = 0; i < keys; ++i) {
    const std::uint8_t slot = ledSlotMap[i];
    if (slot == protocol::kNoSlot) continue;
    const lighting::KeyColour& c = picture[i];
    protocol::setFrameSlot(frame, slot, c.red, c.green, c.blue, c.intensity);
  }
}

lighting::FrameSender::Encoder keyboardFrameEncoder(std::vector<std::uint8_t> ledSlotMap) {
  return [map = std::move(ledSlotMap), frame = protocol::LightFrame{}](std::span<const lighting::KeyColour> picture,
                                                                      std::vector<std::uint8_t>& bytes) mutable {
    buildLightFrame(picture, map, frame);
    bytes.assign(frame.begin(), frame.end());
  };
}

}  // namespace zarvix::keyboard
