/*
 * Runs lighting effects by mode number. runFrameProcedure() sends each frame to the routine for
 * its mode, and hasFrameProcedure() answers for exactly the same set of modes.
 * restartEffectState() clears all per-key and phase state before a mode starts. It then seeds what
 * that mode expects: bits in the planes for modes 13 and 16, star counters for 15 and 22, and
 * spread hues for every other mode. Hue, counter and plane arrays are indexed by key.
 */
#include "keyboard/effect_frames.h"

#include "keyboard/effect_ripple.h"

namespace zarvix::keyboard {

// This list must stay in step with the switch in runFrameProcedure(). Modes such as 4, 19 and 23
// have no routine in either place.
bool hasFrameProcedure(int mode) {
  switch (mode) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 13: case 14: case 15: case 16: case 17: case 18: case 20: case 21: case 22: case 24:
    case 25: case 30:
      return true;
    default:
      return false;
  }
}

bool runFrameProcedure(int mode, EffectState& s, const FrameInputs& in, const ExternalColour& external) {
  switch (mode) {
    case 1: frameColumnWave(s, in); break;
    case 2: frameColumnGradient(s, in); break;
    case 3: framePathWave(s, in); break;
    case 5: frameBreathing(s, in); break;
    case 6: frameStatic(s, in); break;
    // Modes 7 and 25 share one routine.
    case 7: case 25: frameReactiveGlow(s, in); break;
    case 8: frameRipple(s, in); break;
    case 9: frameRowStreaks(s, in); break;
    case 10: frameRandomTwinkle(s, in); break;
    case 11: frameHueDrift(s, in); break;
    case 12: frameRowWave(s, in); break;
    case 13: frameBouncingRipple(s, in); break;
    case 14: frameScriptedShow(s, in); break;
    case 15: frameStars(s, in, 2); break;
    case 16: frameCrossRipple(s, in); break;
    case 17: frameSubModeColour(s, in); break;
    case 18: frameRings(s, in); break;
    case 20: frameCustomColours(s, in); break;
    case 21: frameSnake(s, in); break;
    case 22: frameStars(s, in, 1); break;
    case 24: frameRipplePaths(s, in); break;
    case 30: frameExternalColour(s, in, external); break;
    default: return false;
  }
  return true;
}

// The running value is a byte that grows by 33, or by 97 while it lies in 160..222, wrapping past
// 255: 33, 66, 99, 132, 165, then 262 wraps to 6, then 39.
void spreadHues(KeyBytes& hue) {
  std::uint8_t s = 0;
  for (auto& h : hue) {
    s = static_cast<std::uint8_t>(s < 160 || s > 222 ? s + 33 : s + 97);
    h = s;
  }
}

namespace {

template <typename Cell>
void forStripeCells(Cell cell) {
  for (int c = 0; c < kMatrixColumns; ++c)
    for (int k = 0; k < kStripeCells; ++k) cell(c, k, StripeTable[std::size_t(c)][std::size_t(k)]);
}

void seedStars(EffectState& s) {
  forStripeCells([&](int c, int k, std::uint8_t key) {
    // With kStripeCells cells per column, c=1 and k=6 gives 12, the same entry as c=2 and k=0.
    const int entry = 6 * c + k;  // a seventh cell takes the next column's first value
    // Cells that are not keys, and entries beyond the start table, keep the zero values set by the
    // restart.
    if (!isKey(key) || entry >= kStripeStartCount) return;
    s.counter[key] = StripeStart[std::size_t(entry)];
    s.hue[key] = static_cast<std::uint8_t>(7 * c);
  });
}

void seedSlowStars(EffectState& s) {
  for (int c = 0; c < kMatrixColumns; ++c) {
    // For c=0 the value starts at 192 and steps down by 35: 157, 122, 87, 52, 17. The next step
    // would wrap to 238, which is 192 or more, so 98 is taken instead, giving 175.
    auto a = static_cast<std::uint8_t>(192 - 8 * c);
    for (int k = 0; k < kStripeCells; ++k) {
      auto next = static_cast<std::uint8_t>(a - 35);
      if (next >= 192) next = static_cast<std::uint8_t>(a - 98);
      a = next;
      const std::uint8_t key = StripeTable[std::size_t(c)][std::size_t(k)];
      // The value has already advanced, so a non-key cell still shifts the values of the cells
      // after it.
      if (!isKey(key)) continue;
      s.counter[key] = a;
      s.hue[key] = static_cast<std::uint8_t>(7 * c);
    }
  }
}

}  // namespace

void restartEffectState(EffectState& s, int mode) {
  s.phase = 0;
  s.subPhase = 0;
  s.subCounter = 0;
  s.toggle = 0;
  s.rippleFrame = 0;
  // A mode that draws only part of the keys must not show the last mode's leftovers.
  s.colours.fill({});
  s.intensity.fill(0);
  s.hue.fill(0);
  s.counter.fill(0);
  for (auto& plane : s.planes) plane.fill(0);
  switch (mode) {
    case 13:
      // Only these bits are set, and spreadHues() is skipped, so the hues stay zero for modes 13
      // and 16.
      for (auto& plane : s.planes) plane[9] |= 0x40;
      break;
    case 15: seedStars(s); break;
    case 16:
      for (auto& plane : s.planes) plane[1] |= 0x01;
      break;
    case 22: seedSlowStars(s); break;
    // Every mode without its own seeding, including modes with no frame routine, gets spread hues.
    default: spreadHues(s.hue); break;
  }
}

}  // namespace zarvix::keyboard
