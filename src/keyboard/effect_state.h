#pragma once

// The working state of the keyboard's software effects: the picture they draw and the
// per-key arrays, ripple planes and counters they keep between frames. Owned by the
// light thread; nothing here is shared.

#include "keyboard/effect_layouts.h"
#include "lighting/effect_tables.h"
#include "lighting/key_colour_list.h"
#include "profile/profile_records.h"

#include <array>
#include <cstdint>
#include <random>

namespace zarvix::keyboard {

inline constexpr int kRipplePlaneCount = 4;
using RipplePlane = std::array<std::uint8_t, kMatrixColumns>;  // bit r = row r
using RipplePlanes = std::array<RipplePlane, kRipplePlaneCount>;
using KeyBytes = std::array<std::uint8_t, lighting::kKeyColourCount>;

struct EffectState {
  lighting::KeyColourList colours{};
  KeyBytes intensity{};  // KeyIntensity
  KeyBytes hue{};        // KeyHue
  KeyBytes counter{};    // KeyCounter
  RipplePlanes planes{};
  std::uint8_t rippleFrame = 0;
  std::uint8_t phase = 0;
  std::uint8_t subPhase = 0;    // mode 14: stage; four-colour modes: colour index
  std::uint8_t subCounter = 0;
  std::uint8_t toggle = 0;
  std::uint32_t blinkTimeMs = 0;
  std::minstd_rand random{12345u};
};

// What a frame reads of the lighting record, brightness and speed already clamped.
struct FrameInputs {
  profile::LightInfo info;
  std::uint8_t level = 0;  // BrightnessLevels[brightness]
  bool forward() const { return info.fx != 0; }
  bool multi() const { return info.multiColor != 0; }
  lighting::Rgb fixed() const { return {info.red, info.green, info.blue}; }
};

inline void paintKey(lighting::KeyColourList& colours, int key, lighting::Rgb c, std::uint8_t intensity) {
  if (!isKey(key)) return;
  colours[std::size_t(key)] = {c.r, c.g, c.b, intensity};
}

// Colour rule: the wheel at `hue` when multicolour, else the fixed colour.
inline lighting::Rgb ruleColour(const FrameInputs& in, int hue) { return in.multi() ? lighting::colourWheel(hue) : in.fixed(); }

}  // namespace zarvix::keyboard
