/*
 * Test helpers that turn plain integers into a LightInfo and drive a LightEngine. EngineRig gives
 * the engine a clock read from a counter that tests set directly, plus a fixed random seed. Its
 * apply method lays the info over the rig's stored settings, and ticks returns the picture.
 */
#pragma once

// Drives a LightEngine tick by tick with a settable millisecond clock.

#include "keyboard/light_engine.h"

#include <cstdint>
#include <memory>

namespace zarvix::keyboard::testing {

// Each argument is narrowed to its low byte, so values above 255 wrap.
inline profile::LightInfo lightInfo(int mode, int light, int speed, int fx, int multi, lighting::Rgb colour = {10, 20, 30}) {
  profile::LightInfo info;
  info.selectItem = static_cast<std::uint8_t>(mode);
  info.light = static_cast<std::uint8_t>(light);
  info.speed = static_cast<std::uint8_t>(speed);
  info.fx = static_cast<std::uint8_t>(fx);
  info.multiColor = static_cast<std::uint8_t>(multi);
  info.red = colour.r;
  info.green = colour.g;
  info.blue = colour.b;
  return info;
}

struct EngineRig {
  EngineRig() {
    engine.setMillisClock([this] { return *now; });
    // A fixed seed makes random modes repeatable between runs.
    engine.setRandomSeed(7);
  }
  void apply(const profile::LightInfo& info) {
    // Starting from the rig's settings keeps any custom colours a test stored there.
    LightSettings s = settings;
    s.info = info;
    engine.applyLightSettings(s);
  }
  lighting::KeyColourList ticks(int count) {
    for (int i = 0; i < count; ++i) engine.tick(1);
    return engine.picture();
  }

  std::shared_ptr<std::uint32_t> now = std::make_shared<std::uint32_t>(0);
  LightSettings settings;
  LightEngine engine;
};

}  // namespace zarvix::keyboard::testing
