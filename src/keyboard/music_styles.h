#pragma once

// The seven music styles of lighting mode 29: each frame turns the 25 latest sound
// levels into bars, rings or ripples on the key matrix.

#include "keyboard/effect_state.h"
#include "profile/profile_records.h"

#include <array>
#include <cstdint>
#include <span>

namespace zarvix::keyboard {

inline constexpr int kMusicLevelCount = 25;
inline constexpr int kMusicStyleCount = 7;
inline constexpr int kBeatFireTotal = 71;
inline constexpr int kBeatSeedKey = 51;

using MusicLevels = std::array<std::int32_t, kMusicLevelCount>;

// Levels from the capture side: the first 25 values, missing ones 0.
MusicLevels musicLevelsFrom(std::span<const std::int32_t> values);

// Height of a level bar: 600 - v x 600 / 2000; `clamped` turns a negative height into 500.
int musicHeight(std::int64_t level, bool clamped);

// The beat measure of style 2: adds the levels' beat to `total`; true when the total
// reached kBeatFireTotal (it then restarts at 0) and a ripple should start.
bool addBeat(std::uint32_t& total, const MusicLevels& levels);

struct MusicState {
  std::uint8_t levelOffset = 0;   // kept across restarts
  std::uint8_t frameCounter = 0;  // kept across restarts
  std::array<bool, kMatrixColumns> columnLocked{};
  // What a restart of the effect clears.
  void restart() { columnLocked.fill(true); }
};

// One frame of the style in `audio` (styles above 6 draw nothing). `levels` are the
// levels taken for this frame (zeros when none arrived).
void renderMusicFrame(EffectState& s, MusicState& music, const FrameInputs& in, const profile::AudioLightInfo& audio,
                      const MusicLevels& levels);

}  // namespace zarvix::keyboard
