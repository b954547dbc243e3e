/*
 * Tests the keyboard lighting model, the mode list and the per-device control tables. The fixture
 * writes a JSON profile holding one LightInfo record, loads it into a profile data object and
 * builds the model on that object. Most checks look at the LightChange a call returns and then at
 * the same field read back from the file by a second, independent profile object, so a change
 * counts only once it has reached disk. The mode list tests feed name tables to LightModeList and
 * check how mode indexes and device codes translate into each other. The controls test checks
 * which widgets lightModeControls enables for each device type and mode.
 */
#include "keyboard/light_model.h"

#include "keyboard/light_mode_controls.h"
#include "keyboard/light_mode_list.h"
#include "profile/profile_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zarvix::keyboard {
namespace {

using profile::testing::TempFolder;
using profile::testing::writeFile;

// Members are initialised in declaration order, so the temp folder exists before path is taken
// from it. The model is optional so that it can be built in the constructor body, after the
// profile file has been written and loaded.
class LightModelTest : public ::testing::Test {
 protected:
  LightModelTest() {
    // Later tests depend on this starting record: the reset test expects the colour 10/20/30
    // written here.
    writeFile(path, R"({"profilename":"Work","Device":[{"LightInfo":{"SelectItem":1,"Light":4,"Speed":2,"Fx":1,
      "MultiColor":1,"Red":10,"Green":20,"Blue":30,"ZZCCLedMode":0,"CustomGroup":0,"OldLedmode":0}}]})");
    data.SetProfilePath(path);
    data.LoadSection(path);
    model.emplace(data);
  }

  // What another profile object reads back from the file.
  profile::LightInfo storedLightInfo() {
    // A fresh object that loads the file shows what was actually saved, not what the model's own
    // profile object holds in memory.
    profile::CKeyboardProfiledata other;
    other.SetProfilePath(path);
    other.LoadSection(path);
    return other.ReadLightInfo();
  }
  std::vector<profile::CustomLightColor> storedGroup(int group) {
    profile::CKeyboardProfiledata other;
    other.SetProfilePath(path);
    other.LoadSection(path);
    // Reads kKeyColourCount entries of one custom group back from the saved file.
    return other.ReadCustomLightColors(group, lighting::kKeyColourCount);
  }

  // Loads the mode and group names shipped in the source tree's data/DefaultData folder.
  static LightModeList shippedModes() {
    LightModeList list;
    list.take(profile::loadDefaultLightNames(std::string(ZARVIX_SOURCE_DIR) + "/data/DefaultData/"));
    return list;
  }

  TempFolder folder;
  std::string path = folder.file("p.Json");
  profile::CKeyboardProfiledata data;
  LightModeList modes = shippedModes();
  std::optional<KeyboardLightingModel> model;
};

TEST_F(LightModelTest, ModeChangeIsStoredAndSaved) {
  // Modes 29 and 30 report streamed; modes 1 and 20 do not, although every one of them is saved.
  for (const auto& [mode, streamed] : {std::pair{29, true}, std::pair{30, true}, std::pair{1, false}, std::pair{20, false}}) {
    const LightChange change = model->change(LightParameter::Mode, mode);
    EXPECT_TRUE(change.saved);
    EXPECT_EQ(change.current.selectItem, mode);
    EXPECT_EQ(storedLightInfo().selectItem, mode);
    EXPECT_EQ(change.streamed, streamed);
    EXPECT_EQ(change.settings.info.selectItem, mode);
  }
}

TEST(LightModeList, TranslatesModesAndCodesBothWaysWithTheUserEffectsAfterTheBuiltInModes) {
  profile::DefaultLightNames names;
  // Two entries share code 0x41, entry "c" has its flag false, and entry "d" has a code of 300,
  // which does not fit in a byte.
  names.effects = {{{"a", true, 0x10}, {"b", true, 0x41}, {"c", false, 29}, {"d", true, 300}, {"e", true, 0x41}}};
  LightModeList list;
  list.take(names);
  list.setUserEffects({"Rain", "Snow"});

  // With only five built-in entries, the user effects still begin at kFirstUserEffectMode, so
  // every mode below it keeps its number.
  ASSERT_EQ(list.userEffectBase(), kFirstUserEffectMode) << "modes 0..30 keep their meaning";
  // The list grows to the base plus the two user effects. The gap between the built-in entries and
  // the base is filled with hidden spacers.
  ASSERT_EQ(list.modes().size(), std::size_t(kFirstUserEffectMode + 2));
  EXPECT_FALSE(list.modes()[5].visible) << "spacers up to the user effects are hidden";
  EXPECT_EQ(list.modes()[31].name, "Rain");
  EXPECT_TRUE(list.modes()[32].userEffect);

  const struct {
    int mode;
    std::uint8_t code;
  } encoded[] = {{1, 0x41}, {2, 0xFE} /* its code is 29 */, {3, 3} /* no byte */, {7, 7} /* a spacer */,
                 {29, 0xFE}, {30, 0xFE}, {31, 31} /* a user effect */};
  // As the cases show, an entry with its flag false, and modes 29 and 30, give 0xFE. An entry
  // whose code does not fit in a byte, a spacer and a user effect each give their own mode number.
  for (const auto& c : encoded) EXPECT_EQ(list.codeFor(c.mode), c.code) << "mode " << c.mode;

  const struct {
    std::optional<std::uint8_t> code;
    std::uint8_t mode;
  } decoded[] = {{0x41, 1} /* the first entry */, {0x33, 0x33}, {31, 31}, {std::nullopt, 9} /* 0xFE keeps */};
  // With two entries on 0x41, the first one (mode 1) wins. An unknown code such as 0x33 comes back
  // unchanged. An absent code returns the second argument, 9.
  for (const auto& c : decoded) EXPECT_EQ(list.modeFor(c.code, 9), c.mode);

  // A longer built-in list pushes the user effects behind it.
  names.effects[0].resize(40, {"x", true, 1});
  // Forty built-in entries move the user effects to start at mode 40.
  list.take(names);
  EXPECT_EQ(list.userEffectBase(), 40);
  EXPECT_EQ(list.modes()[40].name, "Rain");
}

// Each case sets one parameter and names the LightInfo field it should land in. Brightness and
// speed are clamped to 0..4, direction to 1, and colour channels to 0..255.
TEST_F(LightModelTest, ValuesAreNormalisedBeforeTheyAreStored) {
  struct Case {
    LightParameter parameter;
    int value;
    // A pointer to a member, so that one loop can check a different field in each case.
    std::uint8_t profile::LightInfo::*field;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {LightParameter::Brightness, 9, &profile::LightInfo::light, 4},
      {LightParameter::Brightness, -1, &profile::LightInfo::light, 0},
      {LightParameter::Speed, 7, &profile::LightInfo::speed, 4},
      {LightParameter::Direction, 5, &profile::LightInfo::fx, 1},
      {LightParameter::MultiColour, 0, &profile::LightInfo::multiColor, 0},
      {LightParameter::Red, 300, &profile::LightInfo::red, 255},  // not 300 & 255 = 44
      {LightParameter::Green, -3, &profile::LightInfo::green, 0},
      {LightParameter::SubMode, 2, &profile::LightInfo::zzccLedMode, 2},
  };
  for (const Case& c : cases) {
    const LightChange change = model->change(c.parameter, c.value);
    // The member pointer is applied both to the returned record and to the one read back from the
    // file.
    EXPECT_EQ(change.current.*c.field, c.expected) << c.value;
    EXPECT_EQ(storedLightInfo().*c.field, c.expected) << c.value;
  }
}

// colourFromText clamps to 0..255. Empty text and text with trailing letters give 0, surrounding
// spaces are accepted, and a number too long for an int clamps to 255.
TEST_F(LightModelTest, ColourEditsClampTheirTextAndTurnTheWheelOff) {
  struct Case {
    const char* text;
    int value;
  };
  for (const Case c : {Case{"128", 128}, Case{"300", 255}, Case{"-4", 0}, Case{"", 0}, Case{"12ab", 0},
                       Case{" 7 ", 7}, Case{"99999999999999999999", 255}})
    EXPECT_EQ(KeyboardLightingModel::colourFromText(c.text), c.value) << c.text;
  model->change(LightParameter::MultiColour, 1);
  // Editing a single channel switches the multi-colour wheel off even right after it was turned
  // on.
  EXPECT_EQ(model->change(LightParameter::Blue, 5).current.multiColor, 0);
  model->change(LightParameter::MultiColour, 1);
  // The palette edit clamps its 999 to 255 in blue and also turns the wheel off.
  const LightChange palette = model->changeColour(1, 2, 999);
  EXPECT_EQ(palette.current.multiColor, 0);
  EXPECT_EQ(palette.current.blue, 255);
}

// Selecting a group that was never stored gives kKeyColourCount default colours. The file records
// the group both as the selected custom group and inside LightInfo.
TEST_F(LightModelTest, CustomGroupChangeCreatesTheGroupAndSendsItsColours) {
  const LightChange change = model->selectCustomGroup(2);
  EXPECT_EQ(change.current.customGroup, 2);
  ASSERT_TRUE(change.customColours.has_value());
  ASSERT_EQ(change.customColours->size(), std::size_t(lighting::kKeyColourCount));
  for (const auto& c : *change.customColours) EXPECT_EQ(c, profile::CustomLightColor{});
  profile::CKeyboardProfiledata other;
  other.SetProfilePath(path);
  other.LoadSection(path);
  EXPECT_EQ(other.ReadCustomLightGroup(), 2);
  EXPECT_EQ(other.ReadLightInfo().customGroup, 2);
}

// setCustomColour takes a key index, three channels and a flag that decides whether the colour is
// written to the file. Each group is stored separately.
TEST_F(LightModelTest, CustomColoursAreKeptPerGroup) {
  model->selectCustomGroup(1);
  model->setCustomColour(5, 1, 2, 3, true);
  model->selectCustomGroup(0);
  model->setCustomColour(5, 9, 9, 9, true);
  EXPECT_EQ(storedGroup(1)[5], (profile::CustomLightColor{1, 2, 3, 0}));
  EXPECT_EQ(storedGroup(0)[5], (profile::CustomLightColor{9, 9, 9, 0}));
  // An index equal to kKeyColourCount is one past the last key. The list that comes back is still
  // group 0 unchanged.
  EXPECT_EQ(model->setCustomColour(lighting::kKeyColourCount, 4, 4, 4, true)[5], (profile::CustomLightColor{9, 9, 9, 0}));
  // A colour not stored is kept for the next key, and the file keeps the old one.
  model->setCustomColour(6, 7, 7, 7, false);
  // The unstored colour for key 6 shows up in the list returned by the next call, while the file
  // still holds the default for key 6.
  const auto unstored = model->setCustomColour(7, 8, 8, 8, false);
  EXPECT_EQ(unstored[6], (profile::CustomLightColor{7, 7, 7, 0}));
  EXPECT_EQ(storedGroup(0)[6], profile::CustomLightColor{});
  // In mode 20 the engine gets the current group.
  model->selectCustomGroup(1);
  // Switching back to group 1 and then to mode 20 puts group 1's colours into the engine settings.
  EXPECT_EQ(model->change(LightParameter::Mode, 20).settings.customColours[5], (profile::CustomLightColor{1, 2, 3, 0}));
}

// With true and no group, every key gets the profile colour 10/20/30, and the current group 3 is
// stored. With false and group 3, the stored group goes back to default entries.
TEST_F(LightModelTest, ResetWithoutAPageGroupStillStoresTheColours) {
  model->selectCustomGroup(3);
  const auto sent = model->resetCustomColours(true, std::nullopt);
  ASSERT_EQ(sent.size(), std::size_t(lighting::kKeyColourCount));
  EXPECT_EQ(sent[100], (profile::CustomLightColor{10, 20, 30, 0}));
  EXPECT_EQ(storedGroup(3)[100], (profile::CustomLightColor{10, 20, 30, 0}));
  model->resetCustomColours(false, 3);
  EXPECT_EQ(storedGroup(3)[100], profile::CustomLightColor{});
}

// The shipped table has 31 modes. Modes 0 and 19 stay hidden, while mode 20 is shown.
TEST_F(LightModelTest, ShippedModeListKeepsHiddenEntriesAndNamesEveryModeInBothLanguages) {
  ASSERT_EQ(modes.modes().size(), 31u);
  EXPECT_FALSE(modes.modes()[0].visible);
  EXPECT_FALSE(modes.modes()[19].visible);
  EXPECT_TRUE(modes.modes()[20].visible);
  EXPECT_FALSE(modes.customGroups().empty());
  // Every mode name and every group name must appear as an id attribute in both language files.
  // Each file is read whole through rdbuf.
  for (const char* file : {"/skin/lan_en.xml", "/skin/lan_cn.xml"}) {
    std::ifstream in(std::string(ZARVIX_SOURCE_DIR) + file);
    std::stringstream text;
    text << in.rdbuf();
    for (const auto& m : modes.modes())
      EXPECT_NE(text.str().find("id=\"" + m.name + "\""), std::string::npos) << file << " " << m.name;
    for (const auto& g : modes.customGroups())
      EXPECT_NE(text.str().find("id=\"" + g + "\""), std::string::npos) << file << " " << g;
  }
  // A missing file leaves the lists as they were.
  LightModeList kept = modes;
  // Loading from the empty temp folder finds no file, and take leaves the existing 31 modes in
  // place.
  kept.take(profile::loadDefaultLightNames(folder.path()));
  EXPECT_EQ(kept.modes().size(), 31u);
}

// Each case gives a device type, a mode, the expected on/off state of each control and the text
// key of the first direction choice.
TEST(LightModeControls, FollowTheTablesOfEachDeviceKind) {
  struct Case {
    int type, mode;
    bool colour, speed, speedShown, direction, sameMode, subModes, groups, music;
    const char* first;
  };
  const Case cases[] = {
      {1, 1, true, true, true, true, false, false, false, false, "light_set_right_to_left_text"},
      {1, 3, true, true, true, true, false, false, false, false, "light_set_clockwise_text"},
      {1, 4, false, true, true, false, true, false, false, false, "light_set_right_to_left_text"},
      {1, 17, false, false, false, false, false, true, false, false, "light_set_right_to_left_text"},
      {1, 18, false, false, true, true, false, false, false, false, "light_set_outside_to_inside_text"},
      {9, 20, true, false, false, false, false, false, true, false, "light_set_right_to_left_text"},
      {1, 21, true, true, true, true, false, false, false, false, "light_set_up_to_down_text"},
      {1, 29, true, false, false, true, false, false, false, true, "light_set_right_to_left_text"},
      {1, 19, false, false, true, false, false, false, false, false, "light_set_right_to_left_text"},
      {2, 1, false, true, true, false, true, false, false, false, "light_set_right_to_left_text"},
      {6, 3, true, false, true, false, true, false, false, false, "light_set_right_to_left_text"},
      {3, 8, false, false, true, false, true, false, false, false, "light_set_right_to_left_text"},
      {7, 0, true, true, true, true, false, false, false, false, "light_set_right_to_left_text"},
      {7, 9, false, false, true, false, false, false, false, false, "light_set_right_to_left_text"},
  };
  for (const Case& c : cases) {
    const LightModeControls got = lightModeControls(c.type, c.mode);
    const std::string where = "type " + std::to_string(c.type) + " mode " + std::to_string(c.mode);
    EXPECT_EQ(got.colour, c.colour) << where;
    EXPECT_EQ(got.speed, c.speed) << where;
    EXPECT_EQ(got.speedShown, c.speedShown) << where;
    EXPECT_EQ(got.direction, c.direction) << where;
    EXPECT_EQ(got.sameMode, c.sameMode) << where;
    EXPECT_EQ(got.subModesShown, c.subModes) << where;
    EXPECT_EQ(got.customGroupsShown, c.groups) << where;
    EXPECT_EQ(got.musicStylesShown, c.music) << where;
    EXPECT_STREQ(got.firstDirection, c.first) << where;
  }
  // For type 1, mode 29 opens the colour tab on page 1, and mode 30 has no colour area at all.
  EXPECT_EQ(lightModeControls(1, 29).colourTabPage, 1);
  EXPECT_FALSE(lightModeControls(1, 30).colourArea);
}

}  // namespace
}  // namespace zarvix::keyboard
