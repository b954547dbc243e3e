/*
 * Draws one frame of mode 29's music lighting into EffectState from up to 25 music levels.
 * renderMusicFrame advances the shared hue phase, except in style 3, and dispatches on audioMode
 * to one of seven styles. The bar styles walk the key matrix and use CellPainter to decay each
 * cell unless the neighbour it trails still glows. Each cell is then painted in the foreground
 * (wheel hue or fixed colour), or with its fading glow or the background. MusicState carries a
 * frame counter, a level offset and per-column locks from frame to frame. addBeat separately adds
 * to a beat total and reports when it reaches kBeatFireTotal.
 */
#include "keyboard/music_styles.h"

#include "keyboard/effect_ripple.h"

#include <algorithm>

namespace zarvix::keyboard {

namespace {

// A cell whose glow is below this shows the background instead of the foreground.
constexpr std::uint8_t kLitThreshold = 10;
// Frames counted before columnBars steps the level offset once.
constexpr int kStyle0FrameGroup = 31;

struct Colours {
  lighting::Rgb background;
  lighting::Rgb foreground;
  bool wheel = false;
};

Colours coloursOf(const profile::AudioLightInfo& a) {
  return {{a.bkColorR, a.bkColorG, a.bkColorB}, {a.fgColorR, a.fgColorG, a.fgColorB}, a.sevenColorFlags != 0};
}

// Adds the wheel size before the second modulo, so negative hues wrap too; -3 becomes
// kColourWheelHues - 3.
std::uint8_t wrapHue(int h) { return static_cast<std::uint8_t>(((h % lighting::kColourWheelHues) + lighting::kColourWheelHues) % lighting::kColourWheelHues); }

// Draws one cell of a bar style. `hue` is the running hue of the wheel colour.
class CellPainter {
 public:
  CellPainter(EffectState& s, const FrameInputs& in, const Colours& colours) : s_(s), in_(in), c_(colours) {}

  // Decays the cell unless its neighbour is a key that still glows at `threshold`.
  void decay(int key, int neighbourColumn, int neighbourRow, bool alwaysDecays, std::uint8_t threshold = kLitThreshold) {
    const int neighbour = alwaysDecays ? kNoKey : matrixKey(neighbourColumn, neighbourRow);
    if (isKey(neighbour) && s_.intensity[std::size_t(neighbour)] >= threshold) return;
    s_.intensity[std::size_t(key)] = lighting::DecayKey(s_.intensity[std::size_t(key)], 29);
  }

  // Sets full glow, so the key is painted in the foreground at in.level scaled by 255.
  void on(int key, int hue) {
    s_.intensity[std::size_t(key)] = 255;
    paintKey(s_.colours, key, foreground(hue), lighting::scaleByte(in_.level, 255));
  }

  // True when the cell showed the foreground.
  bool off(int key, int hue) {
    const std::uint8_t glow = s_.intensity[std::size_t(key)];
    if (glow < kLitThreshold) {
      paintKey(s_.colours, key, c_.background, in_.level);
      return false;
    }
    paintKey(s_.colours, key, foreground(hue), lighting::scaleByte(in_.level, glow));
    return true;
  }

  lighting::Rgb foreground(int hue) const { return c_.wheel ? lighting::colourWheel(hue) : c_.foreground; }

 private:
  EffectState& s_;
  const FrameInputs& in_;
  const Colours& c_;
};

// One bar per matrix column, driven by levels[col]. Rows from n downward are lit, and the rows
// above keep fading.
void columnBars(EffectState& s, MusicState& m, const FrameInputs& in, const Colours& c, const MusicLevels& levels) {
  if (++m.frameCounter >= kStyle0FrameGroup) {
    m.frameCounter = 0;
    m.levelOffset = lighting::StepPhase(in.forward(), kMusicLevelCount, m.levelOffset, 1);
  }
  CellPainter paint(s, in, c);
  int hue = s.phase;
  for (int col = 0; col < kMatrixColumns; ++col) {
    hue = wrapHue(hue + 10);
    // Examples: level 0 gives height 600 and n 7; level 1000 gives 300 and n 4; level 2000 gives 0
    // and n 1.
    const int n = (musicHeight(levels[std::size_t(col)], false) + 100) * 6 / 600;
    for (int r = 0; r < kMatrixRows; ++r) {
      const int key = matrixKey(col, r);
      if (!isKey(key)) continue;
      // Each cell trails the cell above it; row 0 has none and always decays.
      paint.decay(key, col, r - 1, r == 0);
      if (r >= n)
        paint.on(key, hue);
      else
        paint.off(key, hue);
    }
  }
}

// Each row is split at column 8. The left part uses the level at a rolling offset that moves by 3
// per row; the right part uses level 2r+1. Both heights are clamped.
void centreBars(EffectState& s, MusicState& m, const FrameInputs& in, const Colours& c, const MusicLevels& levels) {
  m.levelOffset = lighting::StepPhase(in.forward(), kMusicLevelCount, m.levelOffset, 1);
  CellPainter paint(s, in, c);
  int offset = m.levelOffset % kMusicLevelCount;
  for (int r = 0; r < kMatrixRows; ++r) {
    offset = (offset + 3) % kMusicLevelCount;
    // Level 0 gives height 600 and nL 14, so only columns 14 and up would light; level 2000 gives
    // nL 2.
    const int nL = (musicHeight(levels[std::size_t(offset)], true) + 100) * 12 / 600;
    const int nR = (musicHeight(levels[std::size_t(2 * r + 1)], true) + 100) * 12 / 600;
    int hue = s.phase;
    for (int col = 0; col < kMatrixColumns; ++col) {
      hue = wrapHue(hue + 7);
      const int key = matrixKey(col, r);
      if (!isKey(key)) continue;
      bool lit = false;
      if (col <= 8) {
        paint.decay(key, col - 1, r, col == 0);
        lit = col >= nL;
      } else {
        // The right part trails column col+1, and columns 21 and up always decay.
        paint.decay(key, col + 1, r, col >= 21);
        // Right cells are lit from column 9 up to column 21 - nR.
        lit = col - 9 <= 12 - nR;
      }
      if (lit)
        paint.on(key, hue);
      else
        paint.off(key, hue);
    }
  }
}

// Ripple planes are painted and moved first. Then every key decays and steps its own hue by 9, and
// is painted by glow just as CellPainter::off does.
void beatRipples(EffectState& s, const FrameInputs& in, const Colours& c) {
  paintRipplePlanes(s, in);
  moveRipplePlanes(s.planes);
  for (int k = 0; k < lighting::kKeyColourCount; ++k) {
    auto& glow = s.intensity[std::size_t(k)];
    auto& hue = s.hue[std::size_t(k)];
    glow = lighting::DecayKey(glow, 29);
    hue = wrapHue(hue + 9);
    if (glow >= kLitThreshold)
      paintKey(s.colours, k, c.wheel ? lighting::colourWheel(hue) : c.foreground, lighting::scaleByte(in.level, glow));
    else
      paintKey(s.colours, k, c.background, in.level);
  }
}

// Quiet input speeds up the colour phase and lights fewer rings. Every level at 0 gives an average
// height of 600 and speed 20, so no ring satisfies r < 0 and none is lit. Every level at 2000
// gives speed 0, which lights rings 0..19.
void rings(EffectState& s, const FrameInputs& in, const MusicLevels& levels) {
  int sum = 0;
  for (auto v : levels) sum += musicHeight(v, true);
  const int speed = std::clamp(sum / kMusicLevelCount * 20 / 600, 0, 20);
  s.phase = lighting::StepPhase(in.forward(), lighting::kColourWheelHues, s.phase, static_cast<std::uint8_t>(speed));
  int hue = s.phase;
  for (int r = 0; r < kRingCount; ++r) {
    hue = wrapHue(hue + 9);
    for (std::uint8_t key : RingTable[std::size_t(r)]) {
      if (!isKey(key)) continue;
      if (r < 20 - speed) {
        s.intensity[key] = 255;
        paintKey(s.colours, key, lighting::colourWheel(hue), lighting::scaleByte(in.level, 255));
      } else {
        // Unlit ring keys keep their colour; only the intensity is decayed and rescaled.
        s.intensity[key] = lighting::DecayKey(s.intensity[key], 0);
        s.colours[key].intensity = lighting::scaleByte(in.level, s.intensity[key]);
      }
    }
  }
}

// Each column lights one cell per charge. Once a cell reaches 255, the column locks until its
// bottom key's glow drops below 10. Cells are painted with their stored per-key hue, and
// neighbours hold them only at a glow of 5 or more.
void drainingBars(EffectState& s, MusicState& m, const FrameInputs& in, const Colours& c, const MusicLevels& levels) {
  // Counts frames in groups of 11 but leaves the level offset where it is.
  if (++m.frameCounter >= 11) m.frameCounter = 0;
  CellPainter paint(s, in, c);
  for (int col = 0; col < kMatrixColumns; ++col) {
    const int bottom = matrixKey(col, kMatrixRows - 1);
    if (!isKey(bottom)) continue;
    // The level used shifts with the column and the stored offset; this style never moves the
    // offset.
    const int level = (m.levelOffset + col + 1) % kMusicLevelCount;
    const int n = (musicHeight(levels[std::size_t(level)], false) + 100) * 6 / 600;
    auto& locked = m.columnLocked[std::size_t(col)];
    for (int r = 0; r < kMatrixRows; ++r) {
      if (s.intensity[std::size_t(bottom)] < kLitThreshold) locked = false;
      const int key = matrixKey(col, r);
      if (!isKey(key)) continue;
      paint.decay(key, col, r - 1, r == 0, 5);
      paint.off(key, s.hue[std::size_t(key)]);
      if (r >= n && !locked) {
        s.intensity[std::size_t(key)] = 255;
        locked = true;
      }
    }
  }
}

// Divides by 3 whatever the group size; for example, the group 17..23 sums seven levels.
int groupHeight(const MusicLevels& levels, int first, int last) {
  std::int64_t sum = 0;
  for (int i = first; i <= last; ++i) sum += levels[std::size_t(i)];
  return musicHeight(sum / 3, true);
}

void rowBarsFromLeft(EffectState& s, MusicState& m, const FrameInputs& in, const Colours& c, const MusicLevels& levels) {
  static constexpr int kGroups[6][2] = {{0, 1}, {2, 4}, {5, 7}, {8, 11}, {12, 16}, {17, 23}};
  m.levelOffset = lighting::StepPhase(in.forward(), 8, m.levelOffset, 1);
  CellPainter paint(s, in, c);
  for (int r = 0; r < kMatrixRows; ++r) {
    // The last row uses the first group, and row 0 uses the group at index kMatrixRows - 1.
    const auto& g = kGroups[kMatrixRows - 1 - r];
    // A clamped height of 500 gives last 0, so only column 0 lights; height 0 gives 23 - 3, which
    // is 20.
    const int last = 23 - (groupHeight(levels, g[0], g[1]) + 100) * 23 / 600;
    int hue = s.phase;
    for (int col = 0; col < kMatrixColumns; ++col) {
      hue = wrapHue(hue + 3);
      const int key = matrixKey(col, r);
      if (!isKey(key)) continue;
      paint.decay(key, col + 1, r, col >= 21);
      if (col <= last)
        paint.on(key, hue);
      else
        paint.off(key, hue);
    }
  }
}

void alternatingRowBars(EffectState& s, MusicState& m, const FrameInputs& in, const Colours& c,
                        const MusicLevels& levels) {
  static constexpr int kGroups[6][2] = {{0, 1}, {2, 3}, {4, 6}, {7, 10}, {11, 15}, {16, 20}};
  m.levelOffset = lighting::StepPhase(in.forward(), kMusicLevelCount, m.levelOffset, 1);
  CellPainter paint(s, in, c);
  for (int r = 0; r < kMatrixRows; ++r) {
    // For example, a height of 600 gives w 23.
    const int w = groupHeight(levels, kGroups[r][0], kGroups[r][1]) * 23 / 600;
    const bool odd = r % 2 == 1;
    int hue = s.phase;
    for (int col = 0; col < kMatrixColumns; ++col) {
      const int key = matrixKey(col, r);
      if (!isKey(key)) continue;
      bool lit = false;
      // Odd rows grow from the right (col <= 23 - w); even rows grow from the left (col >= w).
      if (odd) {
        paint.decay(key, col + 1, r, col >= 21);
        lit = col <= 23 - w;
      } else {
        paint.decay(key, col - 1, r, col <= 1);
        lit = col >= w;
      }
      bool wheelUsed = true;
      if (lit)
        paint.on(key, hue);
      else
        wheelUsed = paint.off(key, hue);
      // The hue moves on only with the wheel on, and only after a foreground cell, so background
      // cells do not shift the colours.
      if (wheelUsed && c.wheel) hue = wrapHue(hue + 2);
    }
  }
}

}  // namespace

MusicLevels musicLevelsFrom(std::span<const std::int32_t> values) {
  MusicLevels levels{};
  // Extra values are ignored; missing ones stay 0.
  std::copy_n(values.begin(), std::min<std::size_t>(values.size(), levels.size()), levels.begin());
  return levels;
}

// Level 0 maps to 600, 1000 to 300 and 2000 to 0. Louder levels go negative, which becomes 500
// when clamped; otherwise the result is bounded to ±1000000 to fit an int.
int musicHeight(std::int64_t level, bool clamped) {
  const std::int64_t h = 600 - level * 600 / 2000;
  if (clamped && h < 0) return 500;
  return static_cast<int>(std::clamp<std::int64_t>(h, -1000000, 1000000));
}

bool addBeat(std::uint32_t& total, const MusicLevels& levels) {
  std::int64_t sum = 0;
  for (auto v : levels) {
    const std::int64_t x = std::int64_t(v) * 600 / 2000;
    // A value's contribution shrinks as it grows; above 2000 (x > 600) it contributes 500.
    sum += x > 600 ? 500 : 600 - x;
  }
  const std::int64_t a = sum / kMusicLevelCount;
  // For example, every level at 2000 makes the average 0 and adds 25; every level at 0 makes it
  // 600 and adds 0.
  total += static_cast<std::uint32_t>(std::max<std::int64_t>(0, 25 - a * 25 / 600));
  if (total < kBeatFireTotal) return false;
  // Reaching the threshold resets the total and reports a beat.
  total = 0;
  return true;
}

void renderMusicFrame(EffectState& s, MusicState& m, const FrameInputs& in, const profile::AudioLightInfo& audio,
                      const MusicLevels& levels) {
  const Colours c = coloursOf(audio);
  // Style 3 steps the phase itself, at a speed taken from the levels.
  if (audio.audioMode != 3) s.phase = lighting::StepPhase(in.forward(), lighting::kColourWheelHues, s.phase, 1);
  switch (audio.audioMode) {
    case 0: columnBars(s, m, in, c, levels); break;
    case 1: centreBars(s, m, in, c, levels); break;
    case 2: beatRipples(s, in, c); break;
    case 3: rings(s, in, levels); break;
    case 4: drainingBars(s, m, in, c, levels); break;
    case 5: rowBarsFromLeft(s, m, in, c, levels); break;
    case 6: alternatingRowBars(s, m, in, c, levels); break;
    // An unknown style leaves the frame as it was, apart from the phase step.
    default: break;
  }
}

}  // namespace zarvix::keyboard
