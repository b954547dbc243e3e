/*
 * Steps, reads and seeds the ripple planes, each holding one row-bit byte per matrix column. A
 * frame usually paints the planes and then moves them, and the move reads a snapshot so that a bit
 * advances only one column per step.
 */
#include "keyboard/effect_ripple.h"

namespace zarvix::keyboard {

void moveRipplePlanes(RipplePlanes& planes) {
  // Without this copy, an in-place update would carry a bit across many columns in one step.
  const RipplePlanes old = planes;
  constexpr int last = kMatrixColumns - 1;
  auto at = [&](int plane, int column) -> std::uint8_t { return old[std::size_t(plane)][std::size_t(column)]; };
  auto set = [&](int plane, int column, int value) {
    planes[std::size_t(plane)][std::size_t(column)] = static_cast<std::uint8_t>(value);
  };
  // Column c keeps its own shifted bits and ORs in the unshifted bits of column c+1. For plane 0,
  // column 5 = 0b100 and column 6 = 0b001 give column 5 = 0b011. A bit shifted past bit 7 drops
  // off in the byte cast.
  for (int c = 0; c < last; ++c) {
    set(0, c, (at(0, c) >> 1) | at(0, c + 1));
    set(3, c, (at(3, c) << 1) | at(3, c + 1));
  }
  set(0, last, at(0, last) >> 1);
  set(3, last, at(3, last) << 1);
  for (int c = 1; c <= last; ++c) {
    set(1, c, (at(1, c) >> 1) | at(1, c - 1));
    set(2, c, (at(2, c) << 1) | at(2, c - 1));
  }
  set(1, 0, at(1, 0) >> 1);
  set(2, 0, at(2, 0) << 1);
}

std::uint8_t combinedColumn(const RipplePlanes& planes, int column) {
  if (column < 0 || column >= kMatrixColumns) return 0;
  std::uint8_t bits = 0;
  for (const auto& plane : planes) bits |= plane[std::size_t(column)];
  return bits;
}

void paintRipplePlanes(EffectState& state, const FrameInputs& in) {
  for (int c = 0; c < kMatrixColumns; ++c) {
    const std::uint8_t bits = combinedColumn(state.planes, c);
    if (bits == 0) continue;
    for (int r = 0; r < kMatrixRows; ++r) {
      if (!(bits & (1u << r))) continue;
      const int key = matrixKey(c, r);
      if (!isKey(key)) continue;
      state.intensity[std::size_t(key)] = 255;
      if (in.multi()) {
        // The phase steps once per lit cell, column by column and then row by row, so neighbouring
        // lit keys get consecutive hues.
        state.phase = lighting::StepPhase(in.forward(), lighting::kColourWheelHues, state.phase, 1);
        state.hue[std::size_t(key)] = state.phase;
      }
    }
  }
}

void seedRipple(RipplePlanes& planes, int key) {
  int column = 0, row = 0;
  if (!findMatrixCell(key, column, row)) return;
  for (auto& plane : planes) plane[std::size_t(column)] |= static_cast<std::uint8_t>(1u << row);
}

}  // namespace zarvix::keyboard
