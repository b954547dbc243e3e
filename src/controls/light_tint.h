#pragma once

// A light mask tinted with a light colour: the mask's coverage in the colour, scaled by
// the colour's alpha, byte for byte what a painter's SourceIn fill of the mask makes.

#include <QColor>
#include <QImage>

namespace zarvix::controls {

// Writes the tint into `out`, reusing its pixels when it already has the mask's size and
// nobody else holds them (an animated key tints on most frames). `out` takes the mask's
// device pixel ratio; it is null for a null mask.
void tintLightMask(const QImage& mask, const QColor& colour, QImage& out);

}  // namespace zarvix::controls
