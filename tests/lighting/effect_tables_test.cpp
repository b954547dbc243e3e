/*
 * Checks the lookup tables and small integer helpers used by the lighting effects: the colour
 * wheel and its stored tail, the breath, wave and twinkle curves, the brightness and speed
 * lookups, byte scaling, phase stepping, per-mode decay and per-mode speed ticks. The raw arrays
 * are checked entry by entry. The lower-case accessors are checked to wrap or clamp indexes that
 * fall outside a table rather than reading past it.
 */
#include "lighting/effect_tables.h"

#include <gtest/gtest.h>

namespace zarvix::lighting {
namespace {

// The cases sit on the first and last index of each 32-wide segment of the 192-step wheel. In each
// segment one channel ramps while the other two hold.
TEST(ColourWheelTest, SegmentEdgesFollowTheRamps) {
  struct Case {
    int index;
    Rgb colour;
  };
  const Case cases[] = {
      {0, {255, 1, 0}},   {31, {255, 255, 0}}, {32, {248, 255, 0}}, {63, {0, 255, 0}},
      {64, {0, 255, 1}},  {95, {0, 255, 255}}, {96, {0, 248, 255}}, {127, {0, 0, 255}},
      {128, {1, 0, 255}}, {159, {255, 0, 255}}, {160, {255, 0, 248}}, {191, {255, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(colourWheel(c.index), c.colour) << "index " << c.index;
}

TEST(ColourWheelTest, StoredTailRepeatsTheFirstQuarterAndOtherIndexesWrap) {
  // The stored array has 256 entries, and entries 192..255 repeat entries 0..63.
  for (int i = 192; i < 256; ++i) EXPECT_EQ(ColourWheel[std::size_t(i)], ColourWheel[std::size_t(i - 192)]) << i;
  EXPECT_EQ(colourWheel(192), colourWheel(0));  // the breathing step's last wheel index
  EXPECT_EQ(colourWheel(256), colourWheel(64));
  EXPECT_EQ(colourWheel(-1), colourWheel(191));
  // colourWheel wraps modulo 192 in both directions. For example, -193 + 2 × 192 = 191.
  EXPECT_EQ(colourWheel(-193), colourWheel(191));
}

TEST(BreathCurveTest, RisesToFullAndFallsBackSymmetrically) {
  EXPECT_EQ(BreathCurve[0], 0);
  EXPECT_EQ(BreathCurve[10], 10);
  EXPECT_EQ(BreathCurve[11], 12);
  EXPECT_EQ(BreathCurve[63], 255);
  EXPECT_EQ(BreathCurve[64], 255);
  EXPECT_EQ(BreathCurve[127], 0);
  // The curve is symmetric about the middle of its 128 entries and strictly rises over the first
  // 64.
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(BreathCurve[std::size_t(i)], BreathCurve[std::size_t(127 - i)]) << i;
    if (i > 0) {
      EXPECT_GT(BreathCurve[std::size_t(i)], BreathCurve[std::size_t(i - 1)]) << i;
    }
  }
}

TEST(EffectTableAccessorsTest, IndexesOutsideATableNeverReadPastIt) {
  // breathCurve returns 0 outside 0..127. fourColours wraps modulo 4, so -1 gives entry 3.
  EXPECT_EQ(breathCurve(128), 0);
  EXPECT_EQ(breathCurve(-1), 0);
  EXPECT_EQ(breathCurve(64), 255);

  EXPECT_EQ(fourColours(0), (Rgb{0, 255, 180}));
  EXPECT_EQ(fourColours(3), (Rgb{255, 0, 0}));
  EXPECT_EQ(fourColours(4), fourColours(0));
  EXPECT_EQ(fourColours(-1), fourColours(3));

  // Levels are clamped to 0..4 before the lookup, so -3 gives 0 and 9 gives 255.
  const int levels[][2] = {{-3, 0}, {0, 0}, {1, 80}, {2, 160}, {3, 200}, {4, 255}, {9, 255}};
  for (const auto& l : levels) EXPECT_EQ(brightnessLevel(l[0]), l[1]) << "level " << l[0];

  // Speed is clamped to 0..4. The blink period is the third column times 200 ms; for example,
  // speed 4 gives 7 × 200 = 1400 ms.
  const int speeds[][3] = {{-1, 5, 28}, {0, 5, 28}, {1, 4, 23}, {2, 3, 18}, {3, 2, 13}, {4, 1, 7}, {200, 1, 7}};
  for (const auto& s : speeds) {
    EXPECT_EQ(speedTicks(s[0]), s[1]) << "speed " << s[0];
    EXPECT_EQ(blinkPeriodMs(s[0]), s[2] * 200) << "speed " << s[0];
  }
}

TEST(ScaleByteTest, IsTheHighByteOfTheProduct) {
  // 255 × 255 = 65025, and 65025 >> 8 = 254. Also 255 × 80 = 20400, which gives 79.
  EXPECT_EQ(scaleByte(255, 255), 254);
  EXPECT_EQ(scaleByte(255, 80), 79);
  EXPECT_EQ(scaleByte(200, 0), 0);
  EXPECT_EQ(scaleByte(1, 255), 0);
}

TEST(StepPhaseTest, WrapsAtThePeriodInBothDirections) {
  struct Case {
    bool forward;
    int period, phase, amount, expected;
  };
  // Moving forward past the end lands on 0 rather than on the remainder: 180 + 16 in period 192
  // gives 0, not 4. Moving backward from 0 gives period - 1, and a phase already at or past the
  // period steps back to 191.
  const Case cases[] = {
      {true, 128, 0, 1, 1},    {true, 128, 126, 1, 127}, {true, 128, 127, 1, 0},
      {true, 192, 191, 1, 0},  {true, 192, 180, 16, 0},  {true, 25, 23, 3, 0},
      {false, 192, 0, 1, 191}, {false, 128, 0, 1, 127},  {false, 192, 10, 1, 9},
      {false, 25, 1, 3, 22},   {false, 192, 200, 1, 191},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepPhase(c.forward, std::uint8_t(c.period), std::uint8_t(c.phase), std::uint8_t(c.amount)),
              c.expected)
        << (c.forward ? "forward" : "backward") << " period " << c.period << " phase " << c.phase;
}

TEST(DecayKeyTest, EachModeHasItsOwnCurve) {
  struct Case {
    int mode, level, expected;
  };
  // The bands are not monotonic across their edges: in mode 0, level 128 gives 88 but 127 gives
  // 97, and 17 gives 9 but 16 gives 15.
  const Case cases[] = {
      // mode 0
      {0, 255, 215}, {0, 128, 88}, {0, 127, 97}, {0, 64, 34}, {0, 63, 48}, {0, 32, 17},
      {0, 31, 23}, {0, 17, 9}, {0, 16, 15}, {0, 1, 0}, {0, 0, 0},
      // mode 29
      {29, 255, 210}, {29, 144, 99}, {29, 143, 103}, {29, 128, 88}, {29, 112, 77}, {29, 96, 66},
      {29, 80, 55}, {29, 64, 44}, {29, 32, 22}, {29, 17, 12}, {29, 16, 15}, {29, 0, 0},
      // any other mode
      {8, 255, 215}, {8, 64, 34}, {8, 32, 22}, {8, 17, 9}, {8, 16, 15}, {8, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecayKey(std::uint8_t(c.level), c.mode), c.expected) << "mode " << c.mode << " level " << c.level;
}

TEST(WaveAndTwinkleCurvesTest, FollowTheirDefinitions) {
  EXPECT_EQ(WaveCurve[0], 22);  // the breath curve's entry 16
  EXPECT_EQ(WaveCurve[47], 255);
  EXPECT_EQ(WaveCurve[48], 255);
  EXPECT_EQ(WaveCurve[95], 22);
  // The first 48 wave entries are breath entries 16..63, so the wave never drops below 22 inside
  // its 96 entries.
  for (int i = 0; i < 48; ++i) EXPECT_EQ(WaveCurve[std::size_t(i)], BreathCurve[std::size_t(16 + i)]) << i;
  EXPECT_EQ(TwinkleCurve[24], 255);
  EXPECT_EQ(TwinkleCurve[86], 2);
  EXPECT_EQ(TwinkleCurve[87], 1);
  // The twinkle curve is zero from entry 88 to its end. The accessors return 0 outside both
  // tables.
  for (int i = 88; i < kTwinkleCurveLength; ++i) EXPECT_EQ(TwinkleCurve[std::size_t(i)], 0) << i;
  EXPECT_EQ(waveCurve(96), 0);
  EXPECT_EQ(twinkleCurve(192), 0);
  EXPECT_EQ(twinkleCurve(-1), 0);
}

TEST(ModeSpeedTicksTest, MostModesFollowTheSpeedAndAFewHaveTheirOwnPace) {
  struct Case {
    int mode, speed, ticks;
  };
  // Most modes map speed 0..4 to 5..1 ticks, clamped. Mode 16 at speed 4 and mode 18 at speed 0
  // give 4. Mode 29 gives 2 at any speed. Mode 30 gives 1 at speed 0 and 0 at speed 3, and mode 0
  // at speed 2 gives 3.
  const Case cases[] = {{1, 0, 5}, {1, 4, 1}, {1, 9, 1}, {1, -2, 5}, {16, 4, 4}, {18, 0, 4},
                        {29, 0, 2}, {29, 4, 2}, {30, 0, 1}, {30, 3, 0}, {0, 2, 3}};
  for (const Case& c : cases) EXPECT_EQ(modeSpeedTicks(c.mode, c.speed), c.ticks) << c.mode << "/" << c.speed;
}


}  // namespace
}  // namespace zarvix::lighting
