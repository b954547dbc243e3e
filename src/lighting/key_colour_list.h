#pragma once

// The keyboard's computed picture: colour and intensity per light index. The effects
// write it, the page shows it and the frame sender scales it (value * intensity >> 8).

#include <array>
#include <cstdint>

namespace zarvix::lighting {

inline constexpr int kKeyColourCount = 170;  // key positions 0..125, then LEDs without a key
inline constexpr int kKeyPositionCount = 126;

struct KeyColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t intensity = 0;
  friend bool operator==(const KeyColour&, const KeyColour&) = default;
};

using KeyColourList = std::array<KeyColour, kKeyColourCount>;

}  // namespace zarvix::lighting
