#include "engine_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zarvix::keyboard {
namespace {

using testing::lightInfo;

// The light thread ticks while the UI thread changes modes, colours and levels and reads
// the picture; the thread sanitizer build turns any unguarded access into a failure.
TEST(LightEngineThreads, UiInputsAndTicksDoNotRace) {
  LightEngine engine;
  engine.applyLightSettings({lightInfo(29, 4, 4, 1, 1), {}, {}, {}, {}});
  std::atomic<bool> stop{false};
  std::thread light([&] {
    for (int ticks = 0; !stop.load() || ticks < 50; ++ticks) engine.tick(1);
  });
  const std::vector<std::int32_t> levels(kMusicLevelCount, 1500);
  for (int i = 0; i < 300; ++i) {
    LightSettings s{lightInfo(i % 31, i % 5, i % 5, i % 2, i % 2), {}, {}, {}, {}};
    s.audio.audioMode = static_cast<std::uint8_t>(i % 7);
    s.customColours.assign(lighting::kKeyColourCount, {1, 2, 3, 0});
    engine.applyLightSettings(s);
    engine.setMusicLevels(levels);
    engine.setExternalColour({i, 2, 3, 0, 0, 0});
    engine.setCustomColours(s.customColours);
    if (i % 10 == 0) engine.restartEffect();
    const lighting::KeyColourList p = engine.picture();
    (void)p;
    (void)engine.pictureSerial();
    (void)engine.streamsFrames();
  }
  stop = true;
  light.join();
  EXPECT_GT(engine.pictureSerial(), 0u);
}

TEST(LightEngineThreads, PictureIsPublishedWholeAfterEachTick) {
  LightEngine engine;
  engine.applyLightSettings({lightInfo(4, 4, 4, 1, 0), {}, {}, {}, {}});
  EXPECT_EQ(engine.pictureSerial(), 0u);
  EXPECT_TRUE(engine.tick(1));
  const lighting::KeyColourList first = engine.picture();
  for (const lighting::KeyColour& k : first) EXPECT_EQ(k, first[0]);
  EXPECT_TRUE(engine.tick(1));  // the colour cycle moves every tick at speed 4
  EXPECT_EQ(engine.pictureSerial(), 2u);
  engine.applyLightSettings({lightInfo(28, 4, 4, 1, 0), {}, {}, {}, {}});
  EXPECT_TRUE(engine.tick(1));
  EXPECT_FALSE(engine.tick(1));  // off stays off: nothing new to send
  lighting::KeyColourList out;
  EXPECT_FALSE(engine.render(1, out));
  EXPECT_EQ(out[0], lighting::KeyColour{});
}

}  // namespace
}  // namespace zarvix::keyboard
