#pragma once

// Hands a device's computed picture (colour and intensity per light point) from its light
// thread to the frame sender and to the page: whole copies under a small lock, so nobody
// ever sees half a picture. The generation tells readers whether anything new came;
// publishing the picture that is already there is not news.

#include "lighting/key_colour_list.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace zarvix::lighting {

class PictureBuffer {
 public:
  // Takes `picture` (its size becomes the picture's). True, with a new generation, when it
  // differs from the one there.
  bool publish(std::span<const KeyColour> picture);
  // Copies the picture out; returns its generation (0 before anything was published).
  std::uint64_t snapshot(std::vector<KeyColour>& out) const;
  std::uint64_t generation() const;

 private:
  mutable std::mutex mutex_;
  std::vector<KeyColour> picture_;
  std::uint64_t generation_ = 0;
};

// Three bytes per point in point order, each colour byte scaled by the point's intensity
// (value x intensity >> 8): the frame of the kinds whose points are their LEDs.
void encodeScaledPoints(std::span<const KeyColour> picture, std::vector<std::uint8_t>& bytes);

}  // namespace zarvix::lighting
