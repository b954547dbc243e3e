/*
 * Frame procedures that paint the whole picture straight from one phase or fixed values, with no
 * glow or decay. The wave modes step the phase with StepPhase in the record's direction and give
 * each column, row, path key or ring an offset from it. In multicolour the offsets are wheel hues;
 * in single colour they are positions on a curve that scale the level of the fixed colour. The
 * static, sub-mode, custom and external modes paint the same picture every frame, and hue drift
 * advances each key's own stored hue.
 */
#include "keyboard/effect_frames.h"

#include <algorithm>

namespace zarvix::keyboard {

namespace {

// Empty matrix cells come back as kNoKey, and paintKey skips them.
void paintColumn(EffectState& s, int column, lighting::Rgb c, std::uint8_t intensity) {
  for (int r = 0; r < kMatrixRows; ++r) paintKey(s.colours, matrixKey(column, r), c, intensity);
}

void paintRow(EffectState& s, int row, lighting::Rgb c, std::uint8_t intensity) {
  for (int col = 0; col < kMatrixColumns; ++col) paintKey(s.colours, matrixKey(col, row), c, intensity);
}

// The result is cast to a byte, so the period must not exceed 256; for example, (250 + 7) % 256 =
// 1.
std::uint8_t wrapAdd(int value, int amount, int period) { return static_cast<std::uint8_t>((value + amount) % period); }

// A wave over `count` lines (columns or rows): hue or wave index start one past the phase.
template <typename PaintLine>
void lineWave(EffectState& s, const FrameInputs& in, int count, int hueStep, int waveStep, PaintLine paint) {
  // After the phase moves, the first line starts one step past it and each further line adds
  // hueStep or waveStep. At phase 10 in multicolour with step 7, the lines get hues 11, 18, 25 and
  // so on.
  if (in.multi()) {
    s.phase = lighting::StepPhase(in.forward(), lighting::kColourWheelHues, s.phase, 1);
    int h = wrapAdd(s.phase, 1, lighting::kColourWheelHues);
    for (int line = 0; line < count; ++line) {
      paint(line, lighting::colourWheel(h), in.level);
      h = wrapAdd(h, hueStep, lighting::kColourWheelHues);
    }
    return;
  }
  s.phase = lighting::StepPhase(in.forward(), lighting::kWaveCurveLength, s.phase, 1);
  int w = wrapAdd(s.phase, 1, lighting::kWaveCurveLength);
  for (int line = 0; line < count; ++line) {
    paint(line, in.fixed(), lighting::scaleByte(in.level, lighting::waveCurve(w)));
    w = wrapAdd(w, waveStep, lighting::kWaveCurveLength);
  }
}

}  // namespace

void frameColumnWave(EffectState& s, const FrameInputs& in) {
  lineWave(s, in, kMatrixColumns, 7, 7, [&](int c, lighting::Rgb colour, std::uint8_t i) { paintColumn(s, c, colour, i); });
}

void frameRowWave(EffectState& s, const FrameInputs& in) {
  // The six rows sit 24 hues apart, and 11 apart on the wave curve in single colour.
  lineWave(s, in, kMatrixRows, 24, 11, [&](int r, lighting::Rgb colour, std::uint8_t i) { paintRow(s, r, colour, i); });
}

// Unlike lineWave, the first column takes the phase itself. Columns sit 2 hues apart, or one step
// apart on the curve.
void frameColumnGradient(EffectState& s, const FrameInputs& in) {
  if (in.multi()) {
    s.phase = lighting::StepPhase(in.forward(), lighting::kColourWheelHues, s.phase, 1);
    int h = s.phase;
    for (int c = 0; c < kMatrixColumns; ++c, h = wrapAdd(h, 2, lighting::kColourWheelHues)) paintColumn(s, c, lighting::colourWheel(h), in.level);
    return;
  }
  s.phase = lighting::StepPhase(in.forward(), lighting::kWaveCurveLength, s.phase, 1);
  int w = s.phase;
  for (int c = 0; c < kMatrixColumns; ++c, w = wrapAdd(w, 1, lighting::kWaveCurveLength))
    paintColumn(s, c, in.fixed(), lighting::scaleByte(in.level, lighting::twinkleCurve(w)));
}

void framePathWave(EffectState& s, const FrameInputs& in) {
  const bool multi = in.multi();
  // The phase walks the wheel in multicolour and the wave curve otherwise. The 126 path keys sit 5
  // positions apart along it.
  const int period = multi ? lighting::kColourWheelHues : lighting::kWaveCurveLength;
  s.phase = lighting::StepPhase(in.forward(), static_cast<std::uint8_t>(period), s.phase, 1);
  int at = s.phase;
  for (int i = 0; i < kLedOrderKeys; ++i, at = wrapAdd(at, 5, period)) {
    const int key = LedOrder[std::size_t(i)];
    if (multi)
      paintKey(s.colours, key, lighting::colourWheel(at), in.level);
    else
      paintKey(s.colours, key, in.fixed(), lighting::scaleByte(in.level, lighting::waveCurve(at)));
  }
}

void frameBreathing(EffectState& s, const FrameInputs& in) {
  // Always forward: the breath runs 0..127 whatever the direction.
  s.phase = s.phase + 1 >= lighting::kBreathCurveLength ? 0 : static_cast<std::uint8_t>(s.phase + 1);
  const std::uint8_t intensity = lighting::scaleByte(lighting::breathCurve(s.phase), in.level);
  for (int c = 0; c < kMatrixColumns; ++c) paintColumn(s, c, in.multi() ? lighting::colourWheel(7 * c) : in.fixed(), intensity);
}

void frameStatic(EffectState& s, const FrameInputs& in) {
  if (!in.multi()) {
    // Single colour writes every picture entry directly, empty ones included, without going
    // through paintKey.
    for (auto& k : s.colours) k = {in.info.red, in.info.green, in.info.blue, in.level};
    return;
  }
  // The ring hue drops by 12 before each ring: 138 for the first, down to 6 for the twelfth, so
  // the reset to 150 is never reached with 12 rings. Keys in no ring keep their earlier colour.
  int n = 150;
  for (const auto& ring : RingTable) {
    n = n - 12 < 0 ? 150 : n - 12;
    for (std::uint8_t key : ring) paintKey(s.colours, key, lighting::colourWheel(n), in.level);
  }
}

void frameHueDrift(EffectState& s, const FrameInputs& in) {
  for (int k = 0; k < lighting::kKeyColourCount; ++k) {
    auto& h = s.hue[std::size_t(k)];
    // Every key advances by one, so the differences between keys' hues are kept as they wrap.
    h = h + 1 >= lighting::kColourWheelHues ? 0 : static_cast<std::uint8_t>(h + 1);
    paintKey(s.colours, k, lighting::colourWheel(h), in.level);
  }
}

void frameSubModeColour(EffectState& s, const FrameInputs& in) {
  // Sub-modes 1 to 3 pick their own hue; every other value falls back to 174.
  int h = 174;
  switch (in.info.zzccLedMode) {
    case 1: h = 25; break;
    case 2: h = 70; break;
    case 3: h = 95; break;
    default: break;
  }
  for (int k = 0; k < lighting::kKeyColourCount; ++k) paintKey(s.colours, k, lighting::colourWheel(h), in.level);
}

void frameRings(EffectState& s, const FrameInputs& in) {
  s.phase = lighting::StepPhase(in.forward(), lighting::kColourWheelHues, s.phase, 1);
  for (int r = 0; r < kRingCount; ++r) {
    // Ring r sits 7(r+1) hues past the phase, wrapping on the wheel.
    const lighting::Rgb c = lighting::colourWheel((s.phase + 7 * (r + 1)) % lighting::kColourWheelHues);
    for (std::uint8_t key : RingTable[std::size_t(r)]) paintKey(s.colours, key, c, in.level);
  }
}

void frameCustomColours(EffectState& s, const FrameInputs& in) {
  // Only the intensity changes; each entry keeps the red, green and blue already in the picture.
  for (auto& k : s.colours) k.intensity = in.level;
}

void frameExternalColour(EffectState& s, const FrameInputs& in, const ExternalColour& external) {
  // Each value is clamped before narrowing, so -4 gives 0 and 300 gives 255; only the first three
  // entries are read.
  auto byte = [](std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); };
  const lighting::KeyColour c{byte(external[0]), byte(external[1]), byte(external[2]), in.level};
  s.colours.fill(c);
}

}  // namespace zarvix::keyboard
