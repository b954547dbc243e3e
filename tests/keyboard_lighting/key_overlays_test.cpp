#include "engine_test_support.h"

#include "lighting/effect_key_overlays.h"

#include <gtest/gtest.h>

namespace zarvix::keyboard {
namespace {

using testing::EngineRig;
using testing::lightInfo;

profile::LightListEntry keyEffect(int type, int level, int speed, int multi, lighting::Rgb c = {90, 80, 70}) {
  profile::LightListEntry e;
  e.mode = static_cast<std::uint8_t>(type);
  e.brightness = static_cast<std::uint8_t>(level);
  e.speed = static_cast<std::uint8_t>(speed);
  e.multiColor = static_cast<std::uint8_t>(multi);
  e.red = c.r;
  e.green = c.g;
  e.blue = c.b;
  e.present = 1;
  return e;
}

profile::LightEffectStep step(int type, int level, int speed, int multi, int timeMs, lighting::Rgb c = {90, 80, 70}) {
  profile::LightEffectStep s;
  s.mode = static_cast<std::uint8_t>(type);
  s.brightness = static_cast<std::uint8_t>(level);
  s.speed = static_cast<std::uint8_t>(speed);
  s.multiColor = static_cast<std::uint8_t>(multi);
  s.red = c.r;
  s.green = c.g;
  s.blue = c.b;
  s.time = timeMs;
  return s;
}

TEST(KeyEffects, DrawOnTopOfTheModeAndNullEntriesLetItShowThrough) {
  EngineRig rig;
  rig.settings.keyEffects = {keyEffect(1, 2, 0, 0), profile::LightListEntry{}, keyEffect(4, 4, 0, 0)};
  rig.apply(lightInfo(6, 4, 4, 1, 0, {10, 20, 30}));
  const lighting::KeyColourList p = rig.ticks(1);
  EXPECT_EQ(p[0], (lighting::KeyColour{90, 80, 70, 160}));  // static entry at its own level
  EXPECT_EQ(p[1], (lighting::KeyColour{10, 20, 30, 255}));  // null entry: mode 6 shows through
  EXPECT_EQ(p[2], (lighting::KeyColour{0, 0, 0, 0}));       // off
}

TEST(KeyEffects, BreathingAndCyclingAdvanceEveryTick) {
  lighting::KeyEffectList list;
  list.load({keyEffect(0, 4, 4, 0), keyEffect(3, 4, 4, 1)});
  lighting::KeyColourList p{};
  // Breathing at speed 4 adds 8 per tick: 4 ticks -> counter 32 -> curve 77 -> 76.
  for (int i = 0; i < 4; ++i) list.step(p, 0);
  EXPECT_EQ(p[0], (lighting::KeyColour{90, 80, 70, 76}));
  // Cycling at speed 4 moves one hue every 7 ticks: hue 1 after 7 ticks.
  for (int i = 0; i < 3; ++i) list.step(p, 0);
  EXPECT_EQ(p[1], (lighting::KeyColour{255, 3, 0, 255}));
}

TEST(KeyEffects, BlinkPeriodsDependOnSpeed) {
  struct Case {
    int speed;
    std::uint32_t period;
  };
  for (const Case c : {Case{0, 5600}, Case{4, 1400}}) {
    lighting::KeyEffectList list;
    list.load({keyEffect(2, 4, c.speed, 0)});
    lighting::KeyColourList p{};
    list.step(p, 1000);
    EXPECT_EQ(p[0].intensity, 0) << c.speed;
    list.step(p, 1000 + c.period - 1);
    EXPECT_EQ(p[0].intensity, 0) << c.speed;
    list.step(p, 1000 + c.period);
    EXPECT_EQ(p[0], (lighting::KeyColour{90, 80, 70, 255})) << c.speed;
    list.step(p, 1000 + 2 * c.period);
    EXPECT_EQ(p[0].intensity, 0) << c.speed;
  }
}

TEST(LightSequence, StepsRunForTheirDurationInTurn) {
  lighting::LightSequence seq;
  seq.load({step(1, 4, 4, 0, 100), step(3, 4, 4, 0, 50), step(5, 2, 4, 0, 100)});
  lighting::KeyColourList p{};
  // Static at speed 4 draws every 7th call.
  for (int i = 0; i < 7; ++i) seq.step(p, 0, 0);
  EXPECT_EQ(p[10], (lighting::KeyColour{90, 80, 70, 255}));
  seq.step(p, 101, 0);  // more than 100 ms passed: on to step 1
  EXPECT_EQ(seq.stepIndex(), 1u);
  // Type 3 draws nothing, but its duration still runs.
  for (int i = 0; i < 10; ++i) seq.step(p, 120, 0);
  EXPECT_EQ(p[10], (lighting::KeyColour{90, 80, 70, 255}));
  seq.step(p, 152, 0);
  EXPECT_EQ(seq.stepIndex(), 2u);
  // Colour cycle at speed 4 moves each call; the phase carries over from the static
  // step (which moved it to 1): hue 2 at level 2.
  seq.step(p, 153, 0);
  EXPECT_EQ(p[10], (lighting::KeyColour{255, 5, 0, 160}));
  seq.step(p, 253, 0);
  EXPECT_EQ(seq.stepIndex(), 0u);  // wraps to the first step
}

TEST(LightSequence, ReplacesTheFrameOnlyInModesWithoutAProcedure) {
  for (int mode : {0, 19, 31, 6}) {
    EngineRig rig;
    rig.settings.sequence = {step(1, 4, 4, 0, 1000)};
    rig.apply(lightInfo(mode, 2, 4, 1, 0, {10, 20, 30}));
    const lighting::KeyColourList p = rig.ticks(7);
    const lighting::KeyColour expected = mode == 6 ? lighting::KeyColour{10, 20, 30, 160} : lighting::KeyColour{90, 80, 70, 255};
    EXPECT_EQ(p[3], expected) << "mode " << mode;
  }
}

}  // namespace
}  // namespace zarvix::keyboard
