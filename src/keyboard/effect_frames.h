#pragma once

// The keyboard's frame procedures: one call draws one frame of a mode into the state's
// picture. The whole-device modes (4, 23, 26, 27, 28), music (29) and the modes without
// a procedure of their own are run by the engine.

#include "keyboard/effect_state.h"

#include <array>
#include <cstdint>

namespace zarvix::keyboard {

// The external colour of mode 30: red, green, blue, each clamped to 0..255.
using ExternalColour = std::array<std::int64_t, 6>;

// True when `mode` has a frame procedure here.
bool hasFrameProcedure(int mode);
// Draws one frame of `mode`; false (and nothing drawn) for a mode without a procedure.
bool runFrameProcedure(int mode, EffectState& state, const FrameInputs& in, const ExternalColour& external);

// The start of a mode after a restart: clears the picture and the working state and
// seeds the mode (mode 20's custom colours are put in by the caller afterwards).
void restartEffectState(EffectState& state, int mode);
// Spreads the keys' hues around the wheel (byte arithmetic).
void spreadHues(KeyBytes& hue);

// The frame procedures, one per behaviour.
void frameColumnWave(EffectState& s, const FrameInputs& in);      // 1
void frameColumnGradient(EffectState& s, const FrameInputs& in);  // 2
void framePathWave(EffectState& s, const FrameInputs& in);        // 3
void frameBreathing(EffectState& s, const FrameInputs& in);       // 5
void frameStatic(EffectState& s, const FrameInputs& in);          // 6
void frameReactiveGlow(EffectState& s, const FrameInputs& in);   // 7, 25
void frameRipple(EffectState& s, const FrameInputs& in);          // 8
void frameRowStreaks(EffectState& s, const FrameInputs& in);      // 9
void frameRandomTwinkle(EffectState& s, const FrameInputs& in);   // 10
void frameHueDrift(EffectState& s, const FrameInputs& in);        // 11
void frameRowWave(EffectState& s, const FrameInputs& in);         // 12
void frameBouncingRipple(EffectState& s, const FrameInputs& in);  // 13
void frameScriptedShow(EffectState& s, const FrameInputs& in);    // 14
void frameStars(EffectState& s, const FrameInputs& in, std::uint8_t step);  // 15, 22
void frameCrossRipple(EffectState& s, const FrameInputs& in);     // 16
void frameSubModeColour(EffectState& s, const FrameInputs& in);   // 17
void frameRings(EffectState& s, const FrameInputs& in);           // 18
void frameCustomColours(EffectState& s, const FrameInputs& in);   // 20
void frameSnake(EffectState& s, const FrameInputs& in);           // 21
void frameRipplePaths(EffectState& s, const FrameInputs& in);     // 24
void frameExternalColour(EffectState& s, const FrameInputs& in, const ExternalColour& external);  // 30

// Every key: decay its glow, then show the colour rule at L x glow >> 8.
void decayAndShowAll(EffectState& s, const FrameInputs& in, int mode);

}  // namespace zarvix::keyboard
