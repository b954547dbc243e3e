#include "engine_test_support.h"

#include "keyboard/music_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zarvix::keyboard {
namespace {

using testing::EngineRig;
using testing::lightInfo;

constexpr lighting::KeyColour kBackground{0, 0, 50, 255};

struct MusicRig : EngineRig {
  explicit MusicRig(int style, int wheel = 0) {
    settings.audio.audioMode = static_cast<std::uint8_t>(style);
    settings.audio.bkColorB = 50;
    settings.audio.fgColorR = 200;
    settings.audio.sevenColorFlags = static_cast<std::uint8_t>(wheel);
    apply(lightInfo(29, 4, 0, 1, 0));
  }
  // One music frame: mode 29 draws once more than one tick has passed.
  lighting::KeyColourList frame(std::vector<std::int32_t> levels = {}) {
    if (!levels.empty()) engine.setMusicLevels(levels);
    return ticks(2);
  }
};

std::vector<std::int32_t> oneLoud(int index, std::int32_t value = 2000) {
  std::vector<std::int32_t> levels(kMusicLevelCount, 0);
  levels[std::size_t(index)] = value;
  return levels;
}

TEST(MusicHeights, FollowTheIntegerFormula) {
  EXPECT_EQ(musicHeight(0, false), 600);
  EXPECT_EQ(musicHeight(2000, false), 0);
  EXPECT_EQ(musicHeight(4000, false), -600);
  EXPECT_EQ(musicHeight(4000, true), 500);
  EXPECT_EQ(musicHeight(1, false), 600);  // 600 / 2000 rounds down to 0
  EXPECT_EQ(musicHeight(std::int64_t(1) << 40, true), 500);  // no overflow
}

TEST(MusicBeat, FiresAtSeventyOneAndRestarts) {
  std::uint32_t total = 0;
  const std::vector<std::int32_t> loud(kMusicLevelCount, 2000);  // adds 25
  EXPECT_FALSE(addBeat(total, musicLevelsFrom(loud)));
  EXPECT_FALSE(addBeat(total, musicLevelsFrom(loud)));
  EXPECT_FALSE(addBeat(total, musicLevelsFrom(std::vector<std::int32_t>(kMusicLevelCount, 1600))));  // adds 20
  EXPECT_EQ(total, 70u);
  EXPECT_FALSE(addBeat(total, musicLevelsFrom(std::vector<std::int32_t>(kMusicLevelCount, 0))));  // adds 0
  EXPECT_TRUE(addBeat(total, musicLevelsFrom(std::vector<std::int32_t>(kMusicLevelCount, 80))));  // adds 1
  EXPECT_EQ(total, 0u);
}

TEST(MusicLevels, ShortInputsLeaveTheRestSilent) {
  const std::vector<std::int32_t> three = {5, 6, 7};
  const MusicLevels levels = musicLevelsFrom(three);
  EXPECT_EQ(levels[2], 7);
  EXPECT_EQ(levels[3], 0);
  std::vector<std::int32_t> many(40, 9);
  EXPECT_EQ(musicLevelsFrom(many)[24], 9);
}

TEST(MusicStyles, ColumnBarsLightFromTheLevelDownAndFadeAfterwards) {
  MusicRig rig(0);
  // Level 2000 in column 3: height 0, n = 1, rows 1..5 on; row 0 (key 1) off.
  lighting::KeyColourList p = rig.frame(oneLoud(3));
  EXPECT_EQ(p[23], (lighting::KeyColour{200, 0, 0, 254}));
  EXPECT_EQ(p[20], (lighting::KeyColour{200, 0, 0, 254}));  // row 5 of column 3
  EXPECT_EQ(p[1], kBackground);
  EXPECT_EQ(p[22], kBackground);  // column 2 is silent
  // The store was emptied by that frame: the next one sees silence. Row 1 decays
  // (255 -> 210) as its upper neighbour is dark; row 2 keeps 255 while row 1 still glows.
  p = rig.frame();
  EXPECT_EQ(p[23], (lighting::KeyColour{200, 0, 0, 209}));
  EXPECT_EQ(p[44], (lighting::KeyColour{200, 0, 0, 254}));
}

TEST(MusicStyles, SilenceFadesEveryBarStyleToTheBackground) {
  for (int style : {0, 1, 2, 4, 5}) {
    MusicRig rig(style);
    lighting::KeyColourList p;
    for (int i = 0; i < 3; ++i) p = rig.frame(std::vector<std::int32_t>(kMusicLevelCount, 0));
    for (int key : {0, 21, 51, 124}) EXPECT_EQ(p[std::size_t(key)], kBackground) << "style " << style << " key " << key;
  }
}

TEST(MusicStyles, RingsIgnoreTheMusicColours) {
  MusicRig rig(3);
  // Loud: average height 0, speed 0, all twelve rings on with the wheel at 255 x 255 >> 8.
  lighting::KeyColourList p = rig.frame(std::vector<std::int32_t>(kMusicLevelCount, 2000));
  EXPECT_EQ(p[51].intensity, 254);
  EXPECT_NE((lighting::Rgb{p[51].red, p[51].green, p[51].blue}), (lighting::Rgb{200, 0, 0}));
  EXPECT_EQ((lighting::Rgb{p[51].red, p[51].green, p[51].blue}), lighting::colourWheel(9));  // phase 0 + 9
  // Silence: speed 20, no ring on; the rings fade (mode 0 decay 255 -> 215) keeping colour.
  p = rig.frame();
  EXPECT_EQ(p[51], (lighting::KeyColour{lighting::colourWheel(9).r, lighting::colourWheel(9).g, lighting::colourWheel(9).b, 214}));
}

TEST(MusicStyles, AlternatingRowsKeepColumnZeroOfOddRowsOnInSilence) {
  MusicRig rig(6);
  const lighting::KeyColourList p = rig.frame(std::vector<std::int32_t>(kMusicLevelCount, 0));
  EXPECT_EQ(p[120], (lighting::KeyColour{200, 0, 0, 254}));  // column 0, row 1
  EXPECT_EQ(p[122], (lighting::KeyColour{200, 0, 0, 254}));  // column 0, row 3
  EXPECT_EQ(p[121], kBackground);                    // column 0, row 2
}

TEST(MusicStyles, RowBarsFromTheLeftFillToTheLevel) {
  MusicRig rig(5);
  // Row 5 uses group 0 (levels 0-1): sum 6000 / 3 = 2000 -> height 0 -> m = 23 - 2300 / 600 = 20.
  std::vector<std::int32_t> levels(kMusicLevelCount, 0);
  levels[0] = levels[1] = 3000;
  const lighting::KeyColourList p = rig.frame(levels);
  EXPECT_EQ(p[124], (lighting::KeyColour{200, 0, 0, 254}));  // column 0, row 5
  EXPECT_EQ(p[104], (lighting::KeyColour{200, 0, 0, 254}));  // column 20
  EXPECT_EQ(p[117], kBackground);                    // column 21
  EXPECT_EQ(p[84], kBackground);                     // row 4 uses the silent group 1
}

TEST(MusicStyles, DrainingBarsDoNotRefillUntilTheBottomKeyFades) {
  MusicRig rig(4);
  // Column c uses level (0 + c + 1) % 25: column 2 reads level 3.
  lighting::KeyColourList p = rig.frame(oneLoud(3));
  // A cell is drawn before it is lit, so the bar shows from the next frame on.
  EXPECT_EQ(p[22], kBackground);  // row 1 of column 2
  p = rig.frame(oneLoud(3));
  EXPECT_GT(p[106].intensity, 200);  // row 5 of column 2 lit
  EXPECT_EQ(p[106].red, 200);
  // While the bottom key glows the column is locked: the top row never lights.
  for (int i = 0; i < 3; ++i) p = rig.frame(oneLoud(3));
  EXPECT_EQ(p[0], kBackground);  // row 0 of column 2: n = 1 never covers row 0
}

TEST(MusicStyles, BeatFiresARippleAtKeyFiftyOne) {
  MusicRig rig(2);
  rig.engine.setBeatTotal(70);
  rig.engine.setMusicLevels(std::vector<std::int32_t>(kMusicLevelCount, 80));  // +1 -> 71
  EXPECT_EQ(rig.engine.beatTotal(), 0u);
  const lighting::KeyColourList p = rig.frame();
  // Painted at 255, decayed once (255 -> 210) before it is shown: 255 x 210 >> 8.
  EXPECT_EQ(p[51], (lighting::KeyColour{200, 0, 0, 209}));
  EXPECT_EQ(p[0], kBackground);
}

TEST(MusicStyles, NoBeatIsMeasuredOutsideStyleTwo) {
  MusicRig rig(0);
  rig.engine.setBeatTotal(70);
  rig.engine.setMusicLevels(std::vector<std::int32_t>(kMusicLevelCount, 2000));
  EXPECT_EQ(rig.engine.beatTotal(), 70u);
}

}  // namespace
}  // namespace zarvix::keyboard
