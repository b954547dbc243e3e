#pragma once

// The ripple planes: four bit patterns over the key matrix that travel one column per
// step in their own direction while their rows shift.

#include "keyboard/effect_state.h"

namespace zarvix::keyboard {

// Plane 1 towards lower columns (rows >> 1), 2 towards higher (>> 1), 3 towards higher
// (<< 1), 4 towards lower (<< 1); each new column is computed from the planes as they
// were before the step.
void moveRipplePlanes(RipplePlanes& planes);

// Every matrix cell whose row bit is set in any plane lights its key fully; in
// multicolour the phase steps once per lit key and becomes the key's hue.
void paintRipplePlanes(EffectState& state, const FrameInputs& in);

// Sets the key's row bit in its column of all four planes; nothing for a key off the
// matrix.
void seedRipple(RipplePlanes& planes, int key);

// The four planes of one column ORed together.
std::uint8_t combinedColumn(const RipplePlanes& planes, int column);

}  // namespace zarvix::keyboard
