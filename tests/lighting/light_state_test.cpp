/*
 * Tests LightState, which holds one packed colour per light point and advances lighting effects
 * one step at a time. The fixture gives it three points and a clock that reads the fixture's
 * millis member, so timed effects move only when a test changes that value. Each test sets a
 * record (light, speed, fx, multicolour flag, colour), calls step or tick methods, then checks the
 * frame and the effect positions. A packed point holds red in the low byte, then green and blue,
 * with alpha in the top byte.
 */
#include "lighting/light_state.h"
#include "lighting/effect_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zarvix::lighting {
namespace {


// Builds a point value in the layout frame() reports: for example {10, 20, 30} at alpha 160 gives
// 0xA01E140A.
std::uint32_t packed(Rgb c, std::uint8_t alpha) {
  return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(alpha) << 24;
}

// Fills only the record fields these tests vary; every other field keeps its default value.
profile::LightInfo record(std::uint8_t light, std::uint8_t speed, std::uint8_t fx, std::uint8_t multi,
                          Rgb colour = {10, 20, 30}) {
  profile::LightInfo info;
  info.light = light;
  info.speed = speed;
  info.fx = fx;
  info.multiColor = multi;
  info.red = colour.r;
  info.green = colour.g;
  info.blue = colour.b;
  return info;
}

class LightStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.setPointCount(3);
    // The lambda reads millis through this, so a test moves effect time by assigning millis
    // instead of sleeping.
    state.setMillisClock([this] { return millis; });
  }
  // Every step fills all points alike; checks that and returns point 0.
  std::uint32_t uniformPoint() {
    const auto frame = state.frame();
    EXPECT_EQ(frame.size(), 3u);
    for (std::uint32_t v : frame) EXPECT_EQ(v, frame.front());
    return frame.front();
  }
  LightState state;
  std::uint32_t millis = 0;
};

TEST_F(LightStateTest, PointValuesOutsideTheListAreIgnoredAndReadAsZero) {
  state.setPointValue(1, 0x80402010);
  // Covers a negative index, the index equal to the count, and two far above it; none of them may
  // reach point 1's value.
  for (int index : {-1, 3, 170, 1 << 30}) {
    state.setPointValue(index, 0xFFFFFFFF);
    EXPECT_EQ(state.pointValue(index), 0u) << index;
  }
  EXPECT_EQ(state.frame(), (std::vector<std::uint32_t>{0, 0x80402010, 0}));
  LightState::PointRecord marks{};
  marks.fill(7);
  state.setPointRecord(2, marks);
  state.setPointRecord(3, marks);
  EXPECT_EQ(state.pointRecord(2), marks);
  EXPECT_EQ(state.pointRecord(3), LightState::PointRecord{});
  // Calling it again with the same count still zeroes the frame and the point records.
  state.setPointCount(3);
  EXPECT_EQ(state.pointValue(1), 0u) << "setting the count clears the frame";
  EXPECT_EQ(state.pointRecord(2), LightState::PointRecord{}) << "and the point records";
  // Counts above kMaxLightPoints are clamped to it, and negative counts become 0.
  state.setPointCount(500);
  EXPECT_EQ(state.pointCount(), kMaxLightPoints);
  state.setPointCount(-4);
  EXPECT_EQ(state.pointCount(), 0);
}

TEST_F(LightStateTest, ScaledFrameScalesEachColourByItsAlpha) {
  // Point 1 is left at 0, so its three output bytes must come out as 0.
  state.setPointValue(0, packed({255, 128, 10}, 128));
  state.setPointValue(2, packed({200, 200, 200}, 255));
  std::array<std::uint8_t, kLightFrameBytes> bytes{};
  bytes.fill(0xEE);
  // The call returns 9, three bytes for each of the three points.
  ASSERT_EQ(state.scaledFrame(bytes), 9);
  // These match colour × alpha / 256 rounded down: 255 × 128 / 256 gives 127, and 200 at alpha 255
  // gives 199, not 200.
  const std::uint8_t expected[] = {127, 64, 5, 0, 0, 0, 199, 199, 199};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bytes[std::size_t(i)], expected[i]) << i;
  // Byte 9 was prefilled with 0xEE and must read 0 after the call.
  EXPECT_EQ(bytes[9], 0);
}

TEST_F(LightStateTest, StaticOffAndColourCycleFillEveryPoint) {
  // Across these tests the light field sets the alpha: 1 gives 80, 2 gives 160, 3 gives 200, and 4
  // gives 255.
  state.setRecord(record(2, 0, 1, 1));
  state.stepStatic();
  EXPECT_EQ(uniformPoint(), packed({10, 20, 30}, 160)) << "static ignores the multicolour flag";
  // With fx 1 the colour cycle moves one step forward on the wheel, from 0 to 1.
  state.stepColourCycle();
  EXPECT_EQ(uniformPoint(), packed(ColourWheel[1], 160));
  state.stepOff();
  EXPECT_EQ(uniformPoint(), 0u);

  state.restartEffect();
  state.setRecord(record(4, 0, 0, 1));
  // With fx 0 it moves backward, and from 0 it wraps to 191, the last entry of a 192-entry wheel.
  state.stepColourCycle();
  EXPECT_EQ(state.positions().position, 191) << "backward from 0";
  EXPECT_EQ(uniformPoint(), packed(ColourWheel[191], 255));
}

TEST_F(LightStateTest, BreathingMovesTheWheelBySixteenPerBreathUpTo192ThenRestarts) {
  state.setRecord(record(4, 0, 1, 1));
  // A breath takes 128 steps; the first step uses BreathCurve[1] with the wheel colour at
  // subPosition 0.
  state.stepBreathing();
  EXPECT_EQ(uniformPoint(), packed(ColourWheel[0], scaleByte(BreathCurve[1], 255)));
  for (int i = 1; i < 128; ++i) state.stepBreathing();
  EXPECT_EQ(state.positions().position, 0);
  EXPECT_EQ(state.positions().subPosition, 16);
  // Eleven more breaths take subPosition from 16 to 192, and it stays at 192 because the limit is
  // not exceeded.
  for (int i = 0; i < 128 * 11; ++i) state.stepBreathing();
  EXPECT_EQ(state.positions().subPosition, 192) << "192 does not exceed 192";
  // The breath after 192 starts again at wheel colour 0 and ends with subPosition back at 0.
  state.stepBreathing();
  EXPECT_EQ(uniformPoint(), packed(ColourWheel[0], scaleByte(BreathCurve[1], 255)));
  for (int i = 1; i < 128; ++i) state.stepBreathing();
  EXPECT_EQ(state.positions().subPosition, 0);

  // With the multicolour flag at 0 the record's own colour is used, here at light 1's alpha of 80.
  state.setRecord(record(1, 0, 1, 0, {90, 0, 9}));
  state.stepBreathing();
  EXPECT_EQ(uniformPoint(), packed({90, 0, 9}, scaleByte(BreathCurve[1], 80)));
}

TEST_F(LightStateTest, FourColourBreathingTakesTheColoursInTurn) {
  state.setRecord(record(4, 0, 0, 0));  // backward: 0, 127, ..., 1, 0
  std::vector<int> seen;
  for (int breath = 0; breath < 5; ++breath) {
    // Each 128-step breath moves subPosition to the next of the four colours, wrapping from 3 to
    // 0.
    for (int i = 0; i < 128; ++i) state.stepFourColourBreathing();
    seen.push_back(state.positions().subPosition);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
  // At the end of a breath the brightness is 0, so the point carries the colour with alpha 0.
  EXPECT_EQ(uniformPoint(), packed(FourColours[1], 0));
}

TEST_F(LightStateTest, BlinksToggleOnTheSpeedsPeriodAndWrapTheirPosition) {
  struct Case {
    bool fourColours;
    std::vector<int> positions;  // after each toggle
  };
  // A plain blink moves 16 wheel steps per toggle, and a four-colour blink moves one colour and
  // wraps at 4.
  const Case cases[] = {{false, {16, 32, 48}}, {true, {1, 2, 3, 0, 1}}};
  for (const Case& c : cases) {
    state.restartEffect();
    state.setRecord(record(3, 4, 1, 1));  // speed 4: 7 x 200 ms
    millis = 1000;
    // The first step at 1000 ms leaves the points off.
    c.fourColours ? state.stepFourColourBlink() : state.stepBlink();
    EXPECT_EQ(uniformPoint(), 0u) << "not due yet";
    std::vector<int> positions;
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      // Steps 1 ms before and then exactly at each multiple of 1400 ms; only the state after the
      // second call is checked. Toggles alternate, starting with on.
      millis = 1400 * std::uint32_t(i + 1) - 1;
      c.fourColours ? state.stepFourColourBlink() : state.stepBlink();
      millis += 1;
      c.fourColours ? state.stepFourColourBlink() : state.stepBlink();
      positions.push_back(state.positions().position);
      const bool on = state.positions().toggle != 0;
      EXPECT_EQ(on, i % 2 == 0);
      const Rgb colour = c.fourColours ? fourColours(positions.back()) : colourWheel(positions.back());
      EXPECT_EQ(uniformPoint(), on ? packed(colour, 200) : 0u) << i;
    }
    EXPECT_EQ(positions, c.positions);
  }
  // The record from the last case stays, so each call 1400 ms apart is one toggle; 12 toggles of
  // 16 bring the wheel from 0 to 192, which wraps to 0.
  state.restartEffect();
  for (int i = 0; i < 12; ++i) {
    millis += 1400;
    state.stepBlink();
  }
  EXPECT_EQ(state.positions().position, 0) << "16 x 12 reaches 192";
}

TEST_F(LightStateTest, TicksRunTheEffectOnceTheSpeedsThresholdIsReached) {
  // Speeds 0 to 4 need 5, 4, 3, 2 and 1 ticks per step; addTicks reports whether a step ran.
  const int needed[] = {5, 4, 3, 2, 1};
  for (std::uint8_t speed = 0; speed < 5; ++speed) {
    state.restartEffect();
    state.setRecord(record(4, speed, 1, 1));
    for (int t = 1; t < needed[speed]; ++t) EXPECT_FALSE(state.addTicks(1, BaseEffect::ColourCycle));
    EXPECT_TRUE(state.addTicks(1, BaseEffect::ColourCycle)) << "speed " << int(speed);
    EXPECT_EQ(state.positions().position, 1);
  }
  // With no base effect, ticks never run a step.
  EXPECT_FALSE(state.addTicks(9, BaseEffect::None));
}

// The light thread wakes late, or only every quarter second while nobody looks: the
// ticks it brings must move the effect as far as they would one by one.
TEST_F(LightStateTest, ALateWakeUpRunsEveryDueStepWithinABound) {
  struct Case {
    const char* what;
    std::uint8_t speed;            // 5, 4, 3, 2, 1 ticks per step for speed 0..4
    std::vector<int> wakeUps;      // ticks brought by each wake-up
    int steps;
  };
  // Worked numbers: 12 ticks at 5 per step give 2 steps and leave 2, which plus 3 make one more.
  // In the last case, 1,000,003 mod 5 leaves 3 after the cap, and 2 more make the extra step.
  const Case cases[] = {
      {"a quarter second at the fastest speed", 4, {15}, 15},
      {"leftover ticks count towards the next step", 0, {12, 3}, 3},
      {"ticks add up across wake-ups", 2, {2, 2, 2}, 2},
      {"a very late wake-up is capped and its backlog dropped", 4, {1'000'000, 1}, kMaxCatchUpSteps + 1},
      {"the remainder after a cap stays below one step", 0, {1'000'003, 2}, kMaxCatchUpSteps + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.restartEffect();
    state.setRecord(record(4, c.speed, 1, 1));
    int ran = 0;
    // addTicks returns the number of steps it ran, so the sum counts every step across all
    // wake-ups.
    for (int ticks : c.wakeUps) ran += state.addTicks(ticks, BaseEffect::ColourCycle);
    EXPECT_EQ(ran, c.steps);
    EXPECT_EQ(state.positions().position, c.steps) << "one colour-cycle step per due step";
  }
}

TEST_F(LightStateTest, ReactiveLevelsAndTheRing) {
  state.setReactiveLevel(5, 255);
  // A step with input 0 lowers a level by 40, from 255 to 215.
  state.reactiveStep(5, 0);
  EXPECT_EQ(state.reactiveLevel(5), 215);
  // Slots below 0 or at kReactiveSlots are ignored, and reading such a slot returns 0.
  state.reactiveStep(-1, 0);
  state.reactiveStep(kReactiveSlots, 0);
  EXPECT_EQ(state.reactiveLevel(kReactiveSlots), 0);

  for (int cell : {0, 8, 9, 22}) state.setRingCell(cell, std::uint8_t(cell + 1));
  // Any nonzero cell among the first nine sets its level to 255.
  state.ringToLevels();
  EXPECT_EQ(state.reactiveLevel(0), 255);
  EXPECT_EQ(state.reactiveLevel(8), 255);
  EXPECT_EQ(state.reactiveLevel(9), 0) << "only the first nine cells light points";

  // Rotating with true moves each cell up by one, and cell 22 wraps to cell 0. Two rotations with
  // false then leave the ring one cell down from its start, for example with cell 22 holding old
  // cell 0.
  state.rotateRing(true);
  EXPECT_EQ(state.ringCell(0), 23);
  EXPECT_EQ(state.ringCell(1), 1);
  EXPECT_EQ(state.ringCell(10), 10);
  state.rotateRing(false);
  state.rotateRing(false);
  EXPECT_EQ(state.ringCell(22), 1);
  EXPECT_EQ(state.ringCell(7), 9);
  EXPECT_EQ(state.ringCell(21), 23);

  state.clearEffectBuffers();
  for (int i = 0; i < kRingCells; ++i) EXPECT_EQ(state.ringCell(i), 0);
  for (int i = 0; i < kReactiveSlots; ++i) EXPECT_EQ(state.reactiveLevel(i), 0);
}

TEST_F(LightStateTest, RecordWordsCarryTheRecordBytesInOrder) {
  // The words carry the record bytes little-endian in field order: byte 0 is selectItem, byte 1 is
  // light, byte 3 is fx, byte 7 is blue, byte 11 is zzccLedMode and byte 13 is oldLedmode.
  state.setRecordWords({0x04030201, 0x08070605, 0x0C0B0A09, 0xFFFF0E0D});
  const profile::LightInfo info = state.record();
  EXPECT_EQ(info.selectItem, 1);
  EXPECT_EQ(info.light, 2);
  EXPECT_EQ(info.fx, 4);
  EXPECT_EQ(info.blue, 8);
  EXPECT_EQ(info.zzccLedMode, 12);
  EXPECT_EQ(info.oldLedmode, 14);
  EXPECT_EQ(state.recordWords()[0], 0x04030201u);
  // The last word reads back without its top 0xFFFF, so the record has 14 bytes.
  EXPECT_EQ(state.recordWords()[3], 0x0E0Du);
}

// The light thread fills the frame while the UI thread reads it and changes the record.
TEST_F(LightStateTest, AFrameReadDuringStepsIsNeverTorn) {
  // Every step in both threads fills all points with the same value. A frame in which points
  // differ must therefore mix two steps.
  state.setPointCount(kMaxLightPoints);
  state.setRecord(record(4, 4, 1, 1));
  std::atomic<bool> done{false};
  std::thread lightThread([&] {
    while (!done) {
      state.addTicks(1, BaseEffect::ColourCycle);
      state.stepBreathing();
    }
  });
  int torn = 0;
  for (int i = 0; i < 2000; ++i) {
    const auto frame = state.frame();
    for (std::uint32_t v : frame)
      if (v != frame.front()) ++torn;
    // Changing the record while the other thread steps checks that record updates and frame reads
    // do not interleave.
    state.setRecord(record(std::uint8_t(i % 5), 4, std::uint8_t(i & 1), 1));
  }
  done = true;
  lightThread.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace zarvix::lighting
