/*
 * Builds the lighting effects' colour wheel and intensity curves at compile time from a few seed
 * tables, and maps profile speeds and brightness levels to tick counts, blink units and
 * intensities. Each accessor clamps its index, wraps it, or returns 0 rather than read outside a
 * table. Two byte helpers sit alongside: one steps a cyclic phase, and one fades a reactive key
 * level toward 0.
 */
#include "lighting/effect_tables.h"

#include <algorithm>

namespace zarvix::lighting {

namespace {

constexpr std::array<std::uint8_t, 32> kRise = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,
                                                44,  50,  57,  65,  73,  81,  89,  99,  109, 119, 129,
                                                140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<std::uint8_t, 32> kFall = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124,
                                                114, 104, 94,  85,  77,  69,  61,  53,  47,  41,  35,
                                                29,  24,  20,  16,  12,  8,   6,   4,   2,   0};

// Each of the six 32-hue segments holds one channel at 255 and one at 0, while the third channel
// rises or falls through its seed curve. For example, hue 40 is segment 1, index 8, giving {158,
// 255, 0}.
constexpr Rgb wheelHue(int hue) {
  const int segment = hue / 32;
  const int i = hue % 32;
  switch (segment) {
    case 0: return {255, kRise[i], 0};
    case 1: return {kFall[i], 255, 0};
    case 2: return {0, 255, kRise[i]};
    case 3: return {0, kFall[i], 255};
    case 4: return {kRise[i], 0, 255};
    default: return {255, 0, kFall[i]};
  }
}

constexpr std::array<Rgb, kColourWheelEntries> makeWheel() {
  std::array<Rgb, kColourWheelEntries> wheel{};
  // Entries 192 to 255 repeat hues 0 to 63, so any byte index lands on a real hue.
  for (int i = 0; i < kColourWheelEntries; ++i) wheel[std::size_t(i)] = wheelHue(i % kColourWheelHues);
  return wheel;
}

constexpr std::array<std::uint8_t, 64> kBreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

constexpr std::array<std::uint8_t, kBreathCurveLength> makeBreath() {
  std::array<std::uint8_t, kBreathCurveLength> curve{};
  for (std::size_t i = 0; i < 64; ++i) {
    curve[i] = kBreathRise[i];
    // The rise is mirrored, so indices 63 and 64 both hold 255, and 0 and 127 both hold 0.
    curve[127 - i] = kBreathRise[i];
  }
  return curve;
}

constexpr std::array<std::uint8_t, kWaveCurveLength> makeWave() {
  std::array<std::uint8_t, kWaveCurveLength> curve{};
  for (std::size_t i = 0; i < 48; ++i) {
    // The wave uses the upper 48 values of the rise, mirrored, so it runs from 22 up to 255 at
    // indices 47 and 48 and back down to 22.
    curve[i] = kBreathRise[16 + i];
    curve[95 - i] = kBreathRise[16 + i];
  }
  return curve;
}

constexpr std::array<std::uint8_t, 88> kTwinkleHead = {
    0,   4,   8,   14,  22,  33,  45,  61,  77,  84,  100, 110, 120, 130, 140, 150, 158, 166,
    175, 182, 191, 204, 220, 234, 255, 248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182,
    176, 170, 164, 158, 152, 146, 140, 134, 129, 124, 119, 114, 109, 104, 99,  94,  89,  85,
    81,  77,  73,  69,  65,  61,  57,  53,  49,  45,  42,  39,  36,  33,  30,  27,  24,  22,
    20,  18,  16,  14,  12,  10,  9,   8,   7,   6,   5,   4,   3,   2,   2,   1};

constexpr std::array<std::uint8_t, kTwinkleCurveLength> makeTwinkle() {
  std::array<std::uint8_t, kTwinkleCurveLength> curve{};
  // Only the 88 head values are set; indices 88 to 191 stay 0.
  for (std::size_t i = 0; i < kTwinkleHead.size(); ++i) curve[i] = kTwinkleHead[i];
  return curve;
}

int clampLevel(int level, int count) { return std::clamp(level, 0, count - 1); }

}  // namespace

const std::array<Rgb, kColourWheelEntries> ColourWheel = makeWheel();
const std::array<std::uint8_t, kBreathCurveLength> BreathCurve = makeBreath();
const std::array<std::uint8_t, kWaveCurveLength> WaveCurve = makeWave();
const std::array<std::uint8_t, kTwinkleCurveLength> TwinkleCurve = makeTwinkle();
const std::array<Rgb, kFourColourCount> FourColours = {{{0, 255, 180}, {0, 255, 0}, {255, 255, 255}, {255, 0, 0}}};
const std::array<std::uint8_t, kBrightnessLevelCount> BrightnessLevels = {0, 80, 160, 200, 255};
const std::array<std::uint8_t, kSpeedLevelCount> SpeedTicks = {5, 4, 3, 2, 1};
const std::array<std::uint8_t, kSpeedLevelCount> BlinkUnits = {28, 23, 18, 13, 7};

Rgb colourWheel(int index) {
  if (index >= 0 && index < kColourWheelEntries) return ColourWheel[std::size_t(index)];
  // Negative indices wrap up into the hues: -1 gives -1 % 192 = -1, then +192 = 191. An index of
  // 300 gives hue 108.
  int hue = index % kColourWheelHues;
  if (hue < 0) hue += kColourWheelHues;
  return ColourWheel[std::size_t(hue)];
}

std::uint8_t breathCurve(int index) {
  if (index < 0 || index >= kBreathCurveLength) return 0;
  return BreathCurve[std::size_t(index)];
}

std::uint8_t waveCurve(int index) {
  if (index < 0 || index >= kWaveCurveLength) return 0;
  return WaveCurve[std::size_t(index)];
}

std::uint8_t twinkleCurve(int index) {
  if (index < 0 || index >= kTwinkleCurveLength) return 0;
  return TwinkleCurve[std::size_t(index)];
}

Rgb fourColours(int index) {
  int i = index % kFourColourCount;
  if (i < 0) i += kFourColourCount;
  return FourColours[std::size_t(i)];
}

std::uint8_t brightnessLevel(int level) {
  return BrightnessLevels[std::size_t(clampLevel(level, kBrightnessLevelCount))];
}

int speedTicks(int speed) { return SpeedTicks[std::size_t(clampLevel(speed, kSpeedLevelCount))]; }

int modeSpeedTicks(int mode, int speed) {
  switch (mode) {
    case 16:
    case 18: return 4;
    case 29: return 2;
    // Mode 30 returns 1 only at speed 0 after clamping; every other speed returns 0.
    case 30: return clampLevel(speed, kSpeedLevelCount) == 0 ? 1 : 0;
    default: return speedTicks(speed);
  }
}

int blinkUnits(int speed) { return BlinkUnits[std::size_t(clampLevel(speed, kSpeedLevelCount))]; }

std::uint8_t StepPhase(bool forward, std::uint8_t period, std::uint8_t phase, std::uint8_t amount) {
  if (forward) {
    const int next = int(phase) + int(amount);
    return next >= int(period) ? 0 : static_cast<std::uint8_t>(next);
  }
  // Backward, the byte subtraction wraps below 0. For example, period 192, phase 2 and amount 3
  // give 255, which is not below 192, so the result is 192 - 3 = 189.
  const auto back = static_cast<std::uint8_t>(phase - amount);
  return back < period ? back : static_cast<std::uint8_t>(period - amount);
}

std::uint8_t DecayKey(std::uint8_t level, int mode) {
  const int v = level;
  int step = 0;
  if (mode == 0) {
    // Each branch takes a bigger step at higher levels. Every step is at most the level itself, so
    // the result never goes below 0. In mode 0, 200 becomes 160 and 1 becomes 0.
    step = v >= 128 ? 40 : v >= 64 ? 30 : v >= 32 ? 15 : v > 16 ? 8 : v > 0 ? 1 : 0;
  } else if (mode == 29) {
    step = v >= 144 ? 45 : v >= 128 ? 40 : v >= 112 ? 35 : v >= 96 ? 30 : v >= 80 ? 25
         : v >= 64 ? 20 : v >= 32 ? 10 : v > 16 ? 5 : v > 0 ? 1 : 0;
  } else {
    step = v >= 128 ? 40 : v >= 64 ? 30 : v >= 32 ? 10 : v > 16 ? 8 : v > 0 ? 1 : 0;
  }
  return static_cast<std::uint8_t>(v - step);
}

}  // namespace zarvix::lighting
