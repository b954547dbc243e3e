// What one frame of a lighting mode costs the light thread: the frame procedure alone
// (170 light indexes), and a whole engine tick (inputs, frame, key effects, publishing).

#include "keyboard/effect_frames.h"
#include "keyboard/effect_ripple.h"
#include "keyboard/light_engine.h"
#include "keyboard/music_styles.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace zarvix::keyboard;
using namespace zarvix::lighting;
namespace profile = zarvix::profile;

profile::LightInfo info(int mode, int multi) {
  profile::LightInfo i;
  i.selectItem = static_cast<std::uint8_t>(mode);
  i.light = 4;
  i.speed = 4;
  i.fx = 1;
  i.multiColor = static_cast<std::uint8_t>(multi);
  i.red = 200;
  i.green = 100;
  i.blue = 50;
  return i;
}

// Loud, changing levels so that every music style lights and fades cells.
std::vector<std::int32_t> levelsFor(std::int64_t n) {
  std::vector<std::int32_t> levels(kMusicLevelCount);
  for (int i = 0; i < kMusicLevelCount; ++i) levels[std::size_t(i)] = std::int32_t((n * 37 + i * 211) % 2400);
  return levels;
}

void BM_FrameProcedure(benchmark::State& state) {
  const int mode = int(state.range(0));
  const int multi = int(state.range(1));
  EffectState s;
  restartEffectState(s, mode);
  const FrameInputs in{info(mode, multi), 255};
  const ExternalColour external{10, 20, 30, 0, 0, 0};
  for (auto _ : state) {
    runFrameProcedure(mode, s, in, external);
    benchmark::DoNotOptimize(s.colours.data());
  }
}
BENCHMARK(BM_FrameProcedure)
    ->ArgNames({"mode", "multi"})
    ->ArgsProduct({{1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 24, 25, 30}, {0, 1}});

void BM_MusicStyle(benchmark::State& state) {
  const int style = int(state.range(0));
  EffectState s;
  MusicState music;
  restartEffectState(s, 29);
  music.restart();
  profile::AudioLightInfo audio;
  audio.audioMode = static_cast<std::uint8_t>(style);
  audio.fgColorR = 200;
  audio.bkColorB = 40;
  audio.sevenColorFlags = 1;
  const FrameInputs in{info(29, 1), 255};
  std::vector<MusicLevels> levels;
  for (int i = 0; i < 64; ++i) levels.push_back(musicLevelsFrom(levelsFor(i)));
  std::uint32_t beat = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const MusicLevels& l = levels[n++ % levels.size()];
    if (style == 2 && addBeat(beat, l)) seedRipple(s.planes, kBeatSeedKey);
    renderMusicFrame(s, music, in, audio, l);
    benchmark::DoNotOptimize(s.colours.data());
  }
}
BENCHMARK(BM_MusicStyle)->ArgName("style")->DenseRange(0, kMusicStyleCount - 1);

// A whole tick at speed 4 (a frame on every tick except modes 16, 18 and 29), with the
// publishing copy and a UI thread's inputs taken; mode 29 gets fresh levels each tick.
void BM_EngineTick(benchmark::State& state) {
  const int mode = int(state.range(0));
  LightEngine engine;
  LightSettings settings{info(mode, 1), {}, {}, {}, {}};
  settings.audio.audioMode = 0;
  settings.customColours.assign(kKeyColourCount, {1, 2, 3, 0});
  engine.applyLightSettings(settings);
  engine.setExternalColour({10, 20, 30, 0, 0, 0});
  const std::vector<std::int32_t> levels = levelsFor(3);
  for (auto _ : state) {
    if (mode == kMusicMode) engine.setMusicLevels(levels);
    benchmark::DoNotOptimize(engine.tick(1));
  }
}
BENCHMARK(BM_EngineTick)->ArgName("mode")->DenseRange(0, 30);

}  // namespace
