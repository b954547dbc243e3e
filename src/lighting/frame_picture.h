#pragma once

// Hands the keyboard's computed picture from the light thread to the frame sender and
// to the page: whole copies under a small lock, so nobody ever sees half a picture.
// The generation tells readers whether anything new was published.

#include "protocol/device_records.h"
#include "lighting/key_colour_list.h"

#include <cstdint>
#include <mutex>
#include <span>

namespace zarvix::lighting {

class KeyPictureBuffer {
 public:
  void publish(const KeyColourList& picture);
  // Copies the picture out; returns its generation (0 before the first publish).
  std::uint64_t snapshot(KeyColourList& out) const;
  std::uint64_t generation() const;

 private:
  mutable std::mutex mutex_;
  KeyColourList picture_{};
  std::uint64_t generation_ = 0;
};

// The streamed frame for a picture: UI key position i lights LED slot ledSlotMap[i]
// (255: the key has no LED and stays dark), each channel scaled by the key's intensity.
// Slots no key maps to are 0.
void buildLightFrame(const KeyColourList& picture, std::span<const std::uint8_t> ledSlotMap, protocol::LightFrame& frame);

}  // namespace zarvix::lighting
