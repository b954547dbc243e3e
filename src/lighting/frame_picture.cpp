#include "lighting/frame_picture.h"

#include <algorithm>

namespace zarvix::lighting {

void KeyPictureBuffer::publish(const KeyColourList& picture) {
  std::lock_guard lock(mutex_);
  picture_ = picture;
  ++generation_;
}

std::uint64_t KeyPictureBuffer::snapshot(KeyColourList& out) const {
  std::lock_guard lock(mutex_);
  out = picture_;
  return generation_;
}

std::uint64_t KeyPictureBuffer::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void buildLightFrame(const KeyColourList& picture, std::span<const std::uint8_t> ledSlotMap, protocol::LightFrame& frame) {
  frame.fill(0);
  const std::size_t keys = std::min<std::size_t>(ledSlotMap.size(), kKeyPositionCount);
  for (std::size_t i = 0; i < keys; ++i) {
    const std::uint8_t slot = ledSlotMap[i];
    if (slot == protocol::kNoSlot) continue;
    const KeyColour& c = picture[i];
    protocol::setFrameSlot(frame, slot, c.red, c.green, c.blue, c.intensity);
  }
}

}  // namespace zarvix::lighting
