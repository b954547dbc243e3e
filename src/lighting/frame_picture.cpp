/*
 * Keeps one shared latest picture behind a mutex and raises its generation only when a published
 * picture differs, so readers can skip repeats. encodeScaledPoints turns a picture into three
 * intensity-scaled bytes per point.
 */
#include "lighting/frame_picture.h"

#include "lighting/effect_tables.h"

#include <algorithm>

namespace zarvix::lighting {

bool PictureBuffer::publish(std::span<const KeyColour> picture) {
  std::lock_guard lock(mutex_);
  // Publishing an identical picture leaves the generation unchanged and returns false.
  if (std::ranges::equal(picture, picture_)) return false;
  picture_.assign(picture.begin(), picture.end());
  ++generation_;
  return true;
}

std::uint64_t PictureBuffer::snapshot(std::vector<KeyColour>& out) const {
  std::lock_guard lock(mutex_);
  out.assign(picture_.begin(), picture_.end());
  return generation_;
}

std::uint64_t PictureBuffer::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void encodeScaledPoints(std::span<const KeyColour> picture, std::vector<std::uint8_t>& bytes) {
  bytes.resize(3 * picture.size());
  std::size_t at = 0;
  for (const KeyColour& c : picture) {
    bytes[at++] = scaleByte(c.red, c.intensity);
    bytes[at++] = scaleByte(c.green, c.intensity);
    bytes[at++] = scaleByte(c.blue, c.intensity);
  }
}

}  // namespace zarvix::lighting
