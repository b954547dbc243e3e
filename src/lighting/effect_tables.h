#pragma once

// Constant curves and colour tables of the software lighting effects, and the small
// byte rules the effect steps share. Every accessor takes any index: nothing here
// reads outside a table, whatever a profile or a stepping bug hands in.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarvix::lighting {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// 192 hues in six segments of 32; stored with 256 entries (192..255 repeat 0..63) so
// that every byte is a valid index.
inline constexpr int kColourWheelHues = 192;
inline constexpr int kColourWheelEntries = 256;
inline constexpr int kBreathCurveLength = 128;
inline constexpr int kWaveCurveLength = 96;
inline constexpr int kTwinkleCurveLength = 192;
inline constexpr int kFourColourCount = 4;
inline constexpr int kBrightnessLevelCount = 5;
inline constexpr int kSpeedLevelCount = 5;
// A blink toggles after blinkUnits(speed) of these.
inline constexpr int kBlinkUnitMs = 200;

extern const std::array<Rgb, kColourWheelEntries> ColourWheel;
extern const std::array<std::uint8_t, kBreathCurveLength> BreathCurve;
extern const std::array<std::uint8_t, kWaveCurveLength> WaveCurve;
extern const std::array<std::uint8_t, kTwinkleCurveLength> TwinkleCurve;
extern const std::array<Rgb, kFourColourCount> FourColours;
extern const std::array<std::uint8_t, kBrightnessLevelCount> BrightnessLevels;
extern const std::array<std::uint8_t, kSpeedLevelCount> SpeedTicks;
extern const std::array<std::uint8_t, kSpeedLevelCount> BlinkUnits;

// Index 0..255 as stored; any other index is taken modulo the 192 hues.
Rgb colourWheel(int index);
// 0 outside 0..127.
std::uint8_t breathCurve(int index);
// 0 outside the curve.
std::uint8_t waveCurve(int index);
std::uint8_t twinkleCurve(int index);
// Taken modulo 4.
Rgb fourColours(int index);
// Levels outside 0..4 are clamped into it.
std::uint8_t brightnessLevel(int level);
// Ticks between two frames for speed 0 (slowest) .. 4; other speeds are clamped.
int speedTicks(int speed);
// Ticks between two frames of a lighting mode: the speed's ticks, except modes 16 and
// 18 (always 4), 29 (a frame once more than one tick has passed) and 30 (1 at speed 0,
// else every tick).
int modeSpeedTicks(int mode, int speed);
// Blink period in kBlinkUnitMs units for speed 0..4; other speeds are clamped.
int blinkUnits(int speed);
inline int blinkPeriodMs(int speed) { return blinkUnits(speed) * kBlinkUnitMs; }

// value x intensity >> 8: how a shown or sent colour byte is scaled.
constexpr std::uint8_t scaleByte(std::uint8_t value, std::uint8_t intensity) {
  return static_cast<std::uint8_t>((unsigned(value) * unsigned(intensity)) >> 8);
}

// Forward: phase + amount, 0 when that reaches the period. Backward: phase - amount
// when that (as a byte) is below the period, else period - amount.
std::uint8_t StepPhase(bool forward, std::uint8_t period, std::uint8_t phase, std::uint8_t amount);

// Fading of a reactive level; the mode picks the curve (0, 29, or any other).
std::uint8_t DecayKey(std::uint8_t level, int mode);

}  // namespace zarvix::lighting
