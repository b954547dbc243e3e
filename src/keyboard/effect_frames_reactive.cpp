/*
 * Frame procedures built on a per-key glow and hue kept in EffectState between frames. Each frame
 * lights chosen keys at full glow (255), sometimes with a new hue, and most procedures then call
 * decayAndShowAll to fade and paint every key. The ripple modes get their lit keys from the four
 * ripple planes: every key under a set bit is lit, then the planes move one column. The scripted
 * show is a small state machine held in subPhase and phase. Stars and ripple paths paint from
 * their own counters rather than through decayAndShowAll.
 */
#include "keyboard/effect_frames.h"
#include "keyboard/effect_ripple.h"

namespace zarvix::keyboard {

namespace {

// Picks per frame; a pick that lands on an empty cell lights nothing, so a frame can light fewer
// keys than this.
constexpr int kTwinklePicks = 6;
constexpr std::uint8_t kSnakeLit = 254;
// Where the snake's phase wraps. Going forward, reaching it resets the phase to 0 on a frame that
// lights nothing; going backward, phase 0 jumps here.
constexpr std::uint8_t kSnakeEnd = 170;

// Stages of the scripted show.
enum ScriptStage : std::uint8_t { kRowsStage, kPairsStage, kSeedStage, kRippleStage, kWaitStage };
constexpr int kScriptPairPhases = 31;
constexpr int kScriptRipplePlaneKey = 52;
// The pair stage only ends once this key's glow has faded to 0.
constexpr int kScriptPairsDoneKey = 72;
// The ripple stage ends once this key lights, and the wait that follows ends when it goes dark
// again.
constexpr int kScriptRippleEndKey = 124;

// Draws once from the state's shared generator, so the order of calls decides which numbers each
// caller gets.
int randomHue(EffectState& s) { return int(s.random() % lighting::kColourWheelHues); }

void showGlow(EffectState& s, const FrameInputs& in, int key) {
  const auto k = std::size_t(key);
  paintKey(s.colours, key, ruleColour(in, s.hue[k]), lighting::scaleByte(in.level, s.intensity[k]));
}

// Empty cells (255 in ScriptRows) are skipped. In single colour the old hue is kept, since the
// colour rule ignores it.
void lightScriptKey(EffectState& s, const FrameInputs& in, int key) {
  if (!isKey(key)) return;
  s.intensity[std::size_t(key)] = 255;
  if (in.multi()) s.hue[std::size_t(key)] = static_cast<std::uint8_t>(randomHue(s));
}

}  // namespace

// The decay runs before the paint, so a key set to 255 earlier in the same frame is already shown
// after one DecayKey step.
void decayAndShowAll(EffectState& s, const FrameInputs& in, int mode) {
  for (int k = 0; k < lighting::kKeyColourCount; ++k) {
    s.intensity[std::size_t(k)] = lighting::DecayKey(s.intensity[std::size_t(k)], mode);
    showGlow(s, in, k);
  }
}

void frameReactiveGlow(EffectState& s, const FrameInputs& in) {
  // Nothing feeds key presses to these modes, so the glow stays at its restart value.
  for (int k = 0; k < lighting::kKeyColourCount; ++k) showGlow(s, in, k);
}

// The planes are painted before they move, so a freshly seeded cell shows on this frame. Every
// key's hue then advances 7 around the wheel each frame, wrapping; for example, hue
// kColourWheelHues-3 becomes 4.
void frameRipple(EffectState& s, const FrameInputs& in) {
  paintRipplePlanes(s, in);
  moveRipplePlanes(s.planes);
  for (int k = 0; k < lighting::kKeyColourCount; ++k) {
    auto& h = s.hue[std::size_t(k)];
    s.intensity[std::size_t(k)] = lighting::DecayKey(s.intensity[std::size_t(k)], 8);
    h = static_cast<std::uint8_t>((h + 7) % lighting::kColourWheelHues);
    showGlow(s, in, k);
  }
}

// Only planes 1 and 3 survive the clear. They then shift a whole column with no row shift: plane 1
// towards higher columns and plane 3 towards lower. Bits pushed past either end are lost, and the
// copies make each column read the old values.
void frameRowStreaks(EffectState& s, const FrameInputs& in) {
  paintRipplePlanes(s, in);
  s.planes[0].fill(0);
  s.planes[2].fill(0);
  const RipplePlane right = s.planes[1], left = s.planes[3];
  for (int c = 0; c < kMatrixColumns; ++c) {
    s.planes[1][std::size_t(c)] = c > 0 ? right[std::size_t(c - 1)] : 0;
    s.planes[3][std::size_t(c)] = c + 1 < kMatrixColumns ? left[std::size_t(c + 1)] : 0;
  }
  decayAndShowAll(s, in, 9);
}

void frameRandomTwinkle(EffectState& s, const FrameInputs& in) {
  for (int i = 0; i < kTwinklePicks; ++i) {
    // The hue is drawn even for a pick that turns out empty, so every pick advances the generator
    // twice.
    const int pick = RandomKeyTable[s.random() % kRandomKeyCount];
    // RandomKeyTable entries past LedOrder's size would index out of it, so they become kNoKey.
    const int key = pick < lighting::kKeyColourCount ? LedOrder[std::size_t(pick)] : kNoKey;
    const int hue = randomHue(s);
    if (!isKey(key)) continue;
    s.hue[std::size_t(key)] = static_cast<std::uint8_t>(hue);
    s.intensity[std::size_t(key)] = 255;
  }
  decayAndShowAll(s, in, 10);
}

void frameBouncingRipple(EffectState& s, const FrameInputs& in) {
  constexpr int column = 9;
  const std::uint8_t bits = combinedColumn(s.planes, column);
  // When column 9 holds nothing but bit 0 or bit 6, that bit is copied into all four planes, so
  // each plane carries it on in its own direction.
  if (bits == 0x01 || bits == 0x40)
    for (auto& plane : s.planes) plane[column] |= bits;
  // The planes move only on even counts, which is half the frame rate. The 8-bit wrap from 255 to
  // 0 keeps the parity alternating.
  s.rippleFrame = static_cast<std::uint8_t>(s.rippleFrame + 1);
  if (s.rippleFrame % 2 == 0) {
    paintRipplePlanes(s, in);
    moveRipplePlanes(s.planes);
  }
  decayAndShowAll(s, in, 13);
}

// The same re-seeding as the bouncing ripple, but with bit 0 in column 1 and bit 6 in the last
// column.
void frameCrossRipple(EffectState& s, const FrameInputs& in) {
  if (combinedColumn(s.planes, 1) == 0x01)
    for (auto& plane : s.planes) plane[1] |= 0x01;
  if (combinedColumn(s.planes, kMatrixColumns - 1) == 0x40)
    for (auto& plane : s.planes) plane[kMatrixColumns - 1] |= 0x40;
  paintRipplePlanes(s, in);
  moveRipplePlanes(s.planes);
  decayAndShowAll(s, in, 16);
}

// The stages run in order. Rows light one ScriptRows line per frame for 20 frames, then take a
// frame to switch over. Pairs run 31 frames and then wait for key 72 to go dark. Seed takes one
// frame. Ripple runs until key 124 lights, and the wait lasts until it fades. Every frame still
// ends with decay and paint, which is what lets these waits end.
void frameScriptedShow(EffectState& s, const FrameInputs& in) {
  switch (s.subPhase) {
    case kRowsStage:
      if (s.phase < kScriptRowCount) {
        for (std::uint8_t key : ScriptRows[s.phase]) lightScriptKey(s, in, key);
        ++s.phase;
      } else {
        s.phase = 0;
        s.subPhase = kPairsStage;
      }
      break;
    case kPairsStage:
      if (s.phase < kScriptPairPhases) {
        for (std::uint8_t key : ScriptPairs[s.phase & 15]) lightScriptKey(s, in, key);
        ++s.phase;
      } else if (s.intensity[kScriptPairsDoneKey] == 0) {
        s.subPhase = kSeedStage;
      }
      break;
    case kSeedStage:
      seedRipple(s.planes, kScriptRipplePlaneKey);
      s.subPhase = kRippleStage;
      break;
    case kRippleStage:
      paintRipplePlanes(s, in);
      moveRipplePlanes(s.planes);
      if (s.intensity[kScriptRippleEndKey] != 0) s.subPhase = kWaitStage;
      break;
    default:
      if (s.intensity[kScriptRippleEndKey] == 0) {
        s.phase = 0;
        s.subPhase = kRowsStage;
      }
      break;
  }
  decayAndShowAll(s, in, 14);
}

void frameStars(EffectState& s, const FrameInputs& in, std::uint8_t step) {
  for (int i = 0; i < kLedOrderKeys; ++i) {
    const int key = LedOrder[std::size_t(i)];
    if (!isKey(key)) continue;
    auto& counter = s.counter[std::size_t(key)];
    // The counter stays below the curve length: with length L, counter L-2 and step 3, it resets
    // to 0 and takes a new hue. Only the first 126 LedOrder entries are walked.
    if (int(counter) + step >= lighting::kTwinkleCurveLength) {
      counter = 0;
      s.hue[std::size_t(key)] = static_cast<std::uint8_t>(randomHue(s));
    } else {
      counter = static_cast<std::uint8_t>(counter + step);
    }
    paintKey(s.colours, key, ruleColour(in, s.hue[std::size_t(key)]), lighting::scaleByte(in.level, lighting::twinkleCurve(counter)));
  }
}

void frameSnake(EffectState& s, const FrameInputs& in) {
  auto light = [&](int entry) {
    const int key = entry < lighting::kKeyColourCount ? SnakeOrder[std::size_t(entry)] : kNoKey;
    if (isKey(key)) s.intensity[std::size_t(key)] = kSnakeLit;
  };
  // Going forward, entries 0..169 light on successive frames. Going backward, the first frame
  // after the jump tries entry 170, which the guard in light turns into no key.
  if (in.forward()) {
    if (s.phase >= kSnakeEnd) {
      s.phase = 0;
    } else {
      light(s.phase);
      ++s.phase;
    }
  } else {
    if (s.phase == 0) {
      s.phase = kSnakeEnd;
    } else {
      light(s.phase);
      --s.phase;
    }
  }
  decayAndShowAll(s, in, 21);
}

// Each frame lights every key of one path, chosen by the stepped phase, at full glow with hue 0. A
// fade of 5 per frame then takes a key from 255 to 0 in 51 frames.
void frameRipplePaths(EffectState& s, const FrameInputs& in) {
  s.phase = lighting::StepPhase(in.forward(), kRipplePathCount, s.phase, 1);
  for (std::uint8_t key : RipplePaths[s.phase % kRipplePathCount]) {
    if (!isKey(key)) continue;
    s.intensity[key] = 255;
    s.hue[key] = 0;
  }
  for (int k = 0; k < lighting::kKeyColourCount; ++k) {
    auto& glow = s.intensity[std::size_t(k)];
    auto& hue = s.hue[std::size_t(k)];
    glow = glow > 5 ? static_cast<std::uint8_t>(glow - 5) : 0;
    // Hue climbs by 3 from 0 and stops at 255, which it reaches exactly after 85 frames; 255 is
    // also the one value that never changes.
    if (hue != 255) hue = static_cast<std::uint8_t>(hue + 3);
    // Multicolour paints at the full level and ignores the glow, so only the drifting hue shows
    // the trail.
    if (in.multi())
      paintKey(s.colours, k, lighting::colourWheel(hue), in.level);
    else
      paintKey(s.colours, k, in.fixed(), lighting::scaleByte(in.level, glow));
  }
}

}  // namespace zarvix::keyboard
