#include "engine_test_support.h"

#include "keyboard/effect_frames.h"
#include "keyboard/effect_ripple.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zarvix::keyboard {
namespace {

using testing::EngineRig;
using testing::lightInfo;

constexpr lighting::Rgb kFixed{10, 20, 30};

// Every expected value below is worked out by hand from the tables and formulas of the
// effects (wheel, curves, layouts), not by running the code.
struct FrameCase {
  const char* what;
  int mode, light, speed, fx, multi;
  int ticks;
  int key;
  lighting::KeyColour expected;
};

const FrameCase kFrameCases[] = {
    // Mode 1, column wave: phase 1, hue 2 in column 0 (key 120), +7 per column (key 21).
    {"wave fwd col 0", 1, 4, 4, 1, 1, 1, 120, {255, 5, 0, 255}},
    {"wave fwd col 1", 1, 4, 4, 1, 1, 1, 21, {255, 32, 0, 255}},
    {"wave fwd 2nd frame", 1, 4, 4, 1, 1, 2, 120, {255, 7, 0, 255}},
    // Backward from 0 wraps to 191 as a byte; hue 192 -> 0.
    {"wave bwd wraps", 1, 4, 4, 0, 1, 1, 120, {255, 1, 0, 255}},
    // Fixed colour: wave index 2 -> 27, 160 x 27 >> 8 = 16; column 1 index 9 -> 49 -> 30.
    {"wave fixed col 0", 1, 2, 4, 1, 0, 1, 120, {10, 20, 30, 16}},
    {"wave fixed col 1", 1, 2, 4, 1, 0, 1, 21, {10, 20, 30, 30}},
    // Speed 0 waits 5 ticks for its first frame.
    {"speed 0 before", 1, 4, 0, 1, 1, 4, 120, {0, 0, 0, 0}},
    {"speed 0 first", 1, 4, 0, 1, 1, 5, 120, {255, 5, 0, 255}},
    // Mode 2: hues from the phase, +2 per column; fixed: twinkle curve from the phase.
    {"gradient col 0", 2, 4, 4, 1, 1, 1, 120, {255, 3, 0, 255}},
    {"gradient col 2", 2, 4, 4, 1, 1, 1, 0, {255, 14, 0, 255}},
    {"gradient fixed col 2", 2, 4, 4, 1, 0, 1, 0, {10, 20, 30, 13}},
    // Mode 3 along the path: first key 15 hue 1, entry 106 (key 77) hue 531 % 192 = 147.
    {"path first", 3, 4, 4, 1, 1, 1, 15, {255, 3, 0, 255}},
    {"path last", 3, 4, 4, 1, 1, 1, 77, {109, 0, 255, 255}},
    {"path skips key 16", 3, 4, 4, 1, 1, 1, 16, {0, 0, 0, 0}},
    // Mode 4, whole-device colour cycle.
    {"cycle fwd", 4, 4, 4, 1, 0, 1, 169, {255, 3, 0, 255}},
    {"cycle bwd", 4, 4, 4, 0, 0, 1, 0, {255, 0, 0, 255}},
    // Mode 5 breathing: phase 20 -> curve 33 -> 32; phase 64 -> 255 -> 254; column 1 hue 7.
    {"breath 20", 5, 4, 4, 1, 1, 20, 21, {255, 22, 0, 32}},
    {"breath 20 bwd flag", 5, 4, 4, 0, 1, 20, 21, {255, 22, 0, 32}},
    {"breath 64", 5, 4, 4, 0, 1, 64, 120, {255, 1, 0, 254}},
    {"breath wraps at 128", 5, 4, 4, 1, 1, 128, 120, {255, 1, 0, 0}},
    // Mode 6: ring 0 (key 51) hue 138, ring 11 (key 118) hue 6; fixed everywhere.
    {"static ring 0", 6, 2, 4, 1, 1, 1, 51, {38, 0, 255, 160}},
    {"static ring 11", 6, 2, 4, 1, 1, 1, 118, {255, 18, 0, 160}},
    {"static fixed", 6, 2, 0, 1, 0, 5, 169, {10, 20, 30, 160}},
    // Modes 7 and 25 stay dark: nothing lights their keys (key 0's spread hue is 33).
    {"reactive dark", 7, 4, 4, 1, 1, 3, 0, {234, 255, 0, 0}},
    {"reactive trail dark", 25, 4, 4, 1, 0, 3, 0, {10, 20, 30, 0}},
    // Mode 11: spread hues 33 (key 0), 165 (key 4), 6 (key 5, byte wrap of 262), +1.
    {"drift key 0", 11, 4, 4, 1, 0, 1, 0, {220, 255, 0, 255}},
    {"drift key 4", 11, 4, 4, 1, 0, 1, 4, {255, 0, 170, 255}},
    {"drift key 5", 11, 4, 4, 1, 0, 1, 5, {255, 22, 0, 255}},
    // Mode 12: row 1 (key 21) hue 2 + 24.
    {"row wave row 1", 12, 4, 4, 1, 1, 1, 21, {255, 188, 0, 255}},
    // Mode 13: the seed at row 6 of column 9 reaches row 5 (key 129) on the 2nd paint.
    {"bounce frame 3", 13, 4, 4, 1, 0, 3, 129, {10, 20, 30, 0}},
    {"bounce frame 4", 13, 4, 4, 1, 0, 4, 129, {10, 20, 30, 214}},
    // Mode 14: row 0 of the script lights keys 0 and 118, then decays 255 -> 215.
    {"script row 0", 14, 4, 4, 1, 0, 1, 118, {10, 20, 30, 214}},
    {"script row 1", 14, 4, 4, 1, 0, 2, 117, {10, 20, 30, 214}},
    // Mode 15: key 21 starts at stripe value 32 with hue 7; +2 -> curve 188 -> 187.
    {"stars fast", 15, 4, 4, 1, 1, 1, 21, {255, 22, 0, 187}},
    // Mode 16: column 1's seed lights key 21 and key 0 on the second frame (4 ticks each).
    {"cross first frame", 16, 4, 4, 1, 0, 4, 21, {10, 20, 30, 0}},
    {"cross second frame", 16, 4, 0, 1, 0, 8, 21, {10, 20, 30, 214}},
    {"cross second frame key 0", 16, 4, 4, 1, 0, 8, 0, {10, 20, 30, 214}},
    // Mode 17: sub-mode 0 -> hue 174.
    {"sub-mode other", 17, 4, 4, 1, 0, 1, 169, {255, 0, 85, 255}},
    // Mode 18: 4 ticks per frame; ring 0 hue 8, ring 11 (key 41) hue 85.
    {"rings too early", 18, 4, 4, 1, 0, 3, 51, {0, 0, 0, 0}},
    {"rings ring 0", 18, 4, 4, 1, 0, 4, 51, {255, 26, 0, 255}},
    {"rings ring 11", 18, 4, 0, 1, 0, 4, 41, {0, 255, 129, 255}},
    // Mode 21 snake: forward lights entry 0 (key 0) 254 -> decays to 214 -> 213 shown;
    // backward restarts at 170 (dark), then 170 (nothing), then entry 169 = key 0.
    {"snake fwd", 21, 4, 4, 1, 0, 1, 0, {10, 20, 30, 213}},
    {"snake bwd 2", 21, 4, 4, 0, 0, 2, 0, {10, 20, 30, 0}},
    {"snake bwd 3", 21, 4, 4, 0, 0, 3, 0, {10, 20, 30, 213}},
    // Mode 22: key 42's counter chain in column 1 gives 44; +1 -> curve 124 -> 123.
    {"stars slow", 22, 4, 4, 1, 1, 1, 42, {255, 22, 0, 123}},
    // Mode 24: step 1 lights key 0 (250 after -5); hue 0 + 3; path 51 backward has 120.
    {"paths multi", 24, 4, 4, 1, 1, 1, 0, {255, 7, 0, 255}},
    {"paths fixed lit", 24, 4, 4, 1, 0, 1, 0, {10, 20, 30, 249}},
    {"paths fixed dark", 24, 4, 4, 1, 0, 1, 1, {10, 20, 30, 0}},
    {"paths bwd", 24, 4, 4, 0, 0, 1, 120, {10, 20, 30, 249}},
    // Mode 26: four colours breathing, phase 64 of the first colour.
    {"four-colour breath", 26, 4, 4, 1, 0, 64, 0, {0, 255, 180, 254}},
    // Mode 28: all black.
    {"off", 28, 4, 4, 1, 1, 1, 5, {0, 0, 0, 0}},
    // Modes 0 and 19 without light-sequence steps: black.
    {"mode 0 without sequence", 0, 4, 4, 1, 1, 3, 5, {0, 0, 0, 0}},
    {"mode 19 without sequence", 19, 4, 4, 1, 1, 3, 5, {0, 0, 0, 0}},
};

TEST(FrameProcedures, KeyColoursMatchTheHandWorkedValues) {
  for (const FrameCase& c : kFrameCases) {
    EngineRig rig;
    rig.apply(lightInfo(c.mode, c.light, c.speed, c.fx, c.multi, kFixed));
    const lighting::KeyColourList picture = rig.ticks(c.ticks);
    EXPECT_EQ(picture[std::size_t(c.key)], c.expected)
        << c.what << ": mode " << c.mode << " key " << c.key << " got " << int(picture[std::size_t(c.key)].red) << ","
        << int(picture[std::size_t(c.key)].green) << "," << int(picture[std::size_t(c.key)].blue) << ","
        << int(picture[std::size_t(c.key)].intensity);
  }
}

TEST(FrameProcedures, TimedModesFollowTheMillisecondClock) {
  struct Case {
    int mode, speed, multi;
    std::uint32_t now;
    lighting::KeyColour expected;
  };
  const Case cases[] = {
      // Blink at speed 4 toggles after 1400 ms: on, hue 16.
      {23, 4, 1, 1399, {0, 0, 0, 0}},
      {23, 4, 1, 1400, {255, 81, 0, 255}},
      {23, 0, 1, 5599, {0, 0, 0, 0}},
      {23, 0, 0, 5600, {10, 20, 30, 255}},
      // Four-colour blink: the first toggle takes the second colour.
      {27, 4, 0, 1400, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    *rig.now = c.now;
    rig.apply(lightInfo(c.mode, 4, c.speed, 1, c.multi, kFixed));
    EXPECT_EQ(rig.ticks(5)[0], c.expected) << "mode " << c.mode << " at " << c.now;
  }
}

TEST(FrameProcedures, ExternalColourIsClampedAndShownEveryTick) {
  EngineRig rig;
  rig.engine.setExternalColour({300, -5, 128, 0, 0, 0});
  rig.apply(lightInfo(30, 2, 0, 1, 0));
  EXPECT_EQ(rig.ticks(1)[100], (lighting::KeyColour{255, 0, 128, 160}));
  rig.engine.setExternalColour({1, 2, 3, 0, 0, 0});
  EXPECT_EQ(rig.ticks(1)[100], (lighting::KeyColour{1, 2, 3, 160}));
}

TEST(FrameProcedures, CustomColoursShowAtTheLevel) {
  EngineRig rig;
  rig.settings.customColours.assign(lighting::kKeyColourCount, {});
  rig.settings.customColours[5] = {40, 50, 60, 0};
  rig.apply(lightInfo(20, 1, 0, 1, 0));
  EXPECT_EQ(rig.ticks(5)[5], (lighting::KeyColour{40, 50, 60, 80}));
  rig.engine.setCustomColours(std::vector<profile::CustomLightColor>(lighting::kKeyColourCount, {7, 8, 9, 0}));
  EXPECT_EQ(rig.ticks(5)[5], (lighting::KeyColour{7, 8, 9, 80}));
}

TEST(FrameProcedures, RandomTwinkleLightsAtMostSixKeysPerFrame) {
  EngineRig rig;
  rig.apply(lightInfo(10, 4, 4, 1, 0));
  const lighting::KeyColourList picture = rig.ticks(1);
  const auto lit = std::count_if(picture.begin(), picture.end(), [](const lighting::KeyColour& k) { return k.intensity != 0; });
  EXPECT_GE(lit, 1);
  EXPECT_LE(lit, 6);
  for (const lighting::KeyColour& k : picture)
    if (k.intensity != 0) {
      EXPECT_EQ(k.intensity, 214);
    }
}

TEST(FrameProcedures, EveryModeRunsLongWithAnySettingsWithinTheTables) {
  // Out-of-range brightness and speed from a hand-edited profile, both directions: many
  // frames of every mode must stay inside the tables (the sanitizer build checks reads).
  for (int mode = 0; mode <= 32; ++mode)
    for (int fx = 0; fx <= 1; ++fx) {
      EngineRig rig;
      rig.engine.setExternalColour({1, 2, 3, 0, 0, 0});
      rig.apply(lightInfo(mode, 9, 200, fx, mode % 2));
      const auto info = rig.engine.lightInfo();
      EXPECT_EQ(info.light, 4);
      EXPECT_EQ(info.speed, 4);
      for (int i = 0; i < 400; ++i) {
        *rig.now += 16;
        rig.engine.tick(1);
      }
    }
}

TEST(FrameProcedures, ALateWakeUpDrawsEveryFrameThatFellDue) {
  // The light thread wakes a few times a second while nobody looks: the ticks it brings
  // must move the effect as far as the same ticks one by one would.
  struct Case {
    int mode;
    int speed;
  } cases[] = {{1, 0}, {1, 4}, {10, 2}, {16, 2}, {26, 1}};
  for (const Case& c : cases) {
    EngineRig steady, late;
    steady.apply(lightInfo(c.mode, 4, c.speed, 0, 1));
    late.apply(lightInfo(c.mode, 4, c.speed, 0, 1));
    const lighting::KeyColourList expected = steady.ticks(15);
    late.engine.tick(15);
    EXPECT_EQ(late.engine.picture(), expected) << "mode " << c.mode << " speed " << c.speed;
  }
}

TEST(RestartEffect, SeedsTheModeItChangesTo) {
  EffectState s;
  restartEffectState(s, 13);
  for (const auto& plane : s.planes) EXPECT_EQ(plane[9], 0x40);
  restartEffectState(s, 16);
  for (const auto& plane : s.planes) {
    EXPECT_EQ(plane[1], 0x01);
    EXPECT_EQ(plane[9], 0);
  }
  restartEffectState(s, 15);
  EXPECT_EQ(s.counter[21], 32);  // column 1, cell 2 -> stripe start entry 8
  EXPECT_EQ(s.hue[21], 7);
  EXPECT_EQ(s.counter[105], 72);  // column 0, seventh cell: entry 6, column 1's first value
  restartEffectState(s, 11);
  EXPECT_EQ(s.hue[0], 33);
  EXPECT_EQ(s.hue[5], 6);
  EXPECT_EQ(s.counter[21], 0);
}

TEST(RestartEffect, OnlyAModeChangeOrModeTwentyRestarts) {
  EngineRig rig;
  EXPECT_TRUE(rig.engine.applyLightSettings({lightInfo(13, 4, 4, 1, 0), {}, {}, {}, {}}));
  rig.ticks(2);
  // Same mode, new brightness: the ripple keeps running.
  EXPECT_FALSE(rig.engine.applyLightSettings({lightInfo(13, 3, 4, 1, 0), {}, {}, {}, {}}));
  EXPECT_TRUE(rig.engine.applyLightSettings({lightInfo(16, 3, 4, 1, 0), {}, {}, {}, {}}));
  EXPECT_TRUE(rig.engine.applyLightSettings({lightInfo(20, 3, 4, 1, 0), {}, {}, {}, {}}));
  EXPECT_TRUE(rig.engine.applyLightSettings({lightInfo(20, 3, 4, 1, 0), {}, {}, {}, {}}));
}

TEST(RestartEffect, SwitchingToBouncingRippleSeedsIt) {
  // A restart decided by comparing with the already-stored mode would never seed it.
  EngineRig rig;
  rig.apply(lightInfo(6, 4, 4, 1, 0, kFixed));
  rig.ticks(3);
  rig.apply(lightInfo(13, 4, 4, 1, 0, kFixed));
  EXPECT_EQ(rig.ticks(4)[129], (lighting::KeyColour{10, 20, 30, 214}));
}

TEST(RestartEffect, KeysTheNewModeDoesNotDrawGoDark) {
  EngineRig rig;
  rig.apply(lightInfo(6, 4, 4, 1, 0, kFixed));
  EXPECT_EQ(rig.ticks(1)[16], (lighting::KeyColour{10, 20, 30, 255}));
  rig.apply(lightInfo(3, 4, 4, 1, 0, kFixed));  // key 16 is not on the path
  EXPECT_EQ(rig.ticks(1)[16], lighting::KeyColour{});
}

TEST(RipplePlanes, MoveReadsTheOldPlanes) {
  RipplePlanes planes{};
  planes[0][5] = 0x04;  // towards lower columns, rows >> 1
  planes[1][5] = 0x04;  // towards higher columns, rows >> 1
  planes[2][5] = 0x04;  // towards higher columns, rows << 1
  planes[3][5] = 0x04;  // towards lower columns, rows << 1
  moveRipplePlanes(planes);
  EXPECT_EQ(planes[0][5], 0x02);
  EXPECT_EQ(planes[0][4], 0x04);
  EXPECT_EQ(planes[0][3], 0x00);  // in place it would have moved on to column 3
  EXPECT_EQ(planes[1][5], 0x02);
  EXPECT_EQ(planes[1][6], 0x04);
  EXPECT_EQ(planes[1][7], 0x00);
  EXPECT_EQ(planes[2][5], 0x08);
  EXPECT_EQ(planes[2][6], 0x04);
  EXPECT_EQ(planes[3][5], 0x08);
  EXPECT_EQ(planes[3][4], 0x04);
  planes = {};
  planes[2][22] = 0x80;  // bits beyond row 7 are lost
  moveRipplePlanes(planes);
  EXPECT_EQ(planes[2][22], 0);
}

TEST(RipplePlanes, SeedingAKeyOffTheMatrixDoesNothing) {
  RipplePlanes planes{};
  seedRipple(planes, 170);
  seedRipple(planes, 255);
  seedRipple(planes, -1);
  for (const auto& plane : planes) EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), kMatrixColumns);
  seedRipple(planes, 51);  // column 10, row 2
  for (const auto& plane : planes) EXPECT_EQ(plane[10], 0x04);
}

}  // namespace
}  // namespace zarvix::keyboard
