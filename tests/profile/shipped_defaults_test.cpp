// The default documents shipped in data/DefaultData, read the way a device reads them.

#include "profile/headset_profile_data.h"
#include "profile/keyboard_profile_data.h"
#include "profile/mouse_profile_data.h"
#include "profile_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::loadFile;

// Tests read the defaults in the source tree under ZARVIX_SOURCE_DIR, not an installed copy.
std::string shipped(const std::string& name) { return std::string(ZARVIX_SOURCE_DIR) + "/data/DefaultData/" + name; }

// sections maps each member expected in Device[0] to its JSON type.
struct KindCase {
  const char* file;
  std::map<std::string, Json::ValueType> sections;
};

TEST(ShippedDefaults, EveryKindCarriesItsSectionsWithTheirTypes) {
  const Json::ValueType object = Json::objectValue, array = Json::arrayValue;
  const std::vector<KindCase> kinds = {
      {"keyboard.Json",
       {{"LightInfo", object}, {"AudioLightInfo", object}, {"LightList", array}, {"KeyList", array},
        {"SystemStages", object}, {"CustomLightMode", object}}},
      {"mouse.Json",
       {{"LightInfo", object}, {"LightList", array}, {"KeyList", array}, {"SystemStages", object},
        {"ReportStages", object}, {"DPIStages", object}, {"CorrectInfo", array}}},
      {"MousePad.Json", {{"LightInfo", object}, {"LightList", array}}},
      {"HD.Json",
       {{"LightInfo", object}, {"LightList", array}, {"SystemSetStages", object}, {"EQHzValueInfo", array},
        {"CustomEQNameInfo", array}, {"CustomEQHzValueInfo", array}}},
  };
  for (const KindCase& kind : kinds) {
    SCOPED_TRACE(kind.file);
    const Json::Value document = loadFile(shipped(kind.file));
    ASSERT_TRUE(document.isObject());
    EXPECT_TRUE(document["profilename"].isString());
    EXPECT_TRUE(document["profileUUID"].isString());
    // Each shipped document holds exactly one Device section.
    ASSERT_EQ(document["Device"].size(), 1u);
    const Json::Value& section = document["Device"][0];
    std::set<std::string> keys;
    for (const std::string& key : section.getMemberNames()) keys.insert(key);
    std::set<std::string> expectedKeys;
    for (const auto& [key, type] : kind.sections) {
      expectedKeys.insert(key);
      EXPECT_EQ(section[key].type(), type) << key;
    }
    // Comparing key sets makes the list exact: an extra or a missing member in the shipped section
    // fails.
    EXPECT_EQ(keys, expectedKeys);

    // A first profile made from it reads sensible lighting.
    TempFolder folder;
    CBasicProfiledata data;
    data.SetDefaultProfilePath(shipped(kind.file));
    data.LoadSection(folder.file("first.Json"));
    const LightInfo light = data.ReadLightInfo();
    EXPECT_EQ(light.light, 4);
    EXPECT_LE(light.speed, 4);
    // A LightInfo with 11 members.
    EXPECT_EQ(data.GetSection()["LightInfo"].size(), 11u);
  }
}

// A fresh keyboard profile has 126 keys, each with its current code equal to its default; the
// listed positions are checked one by one, and no code other than the empty one appears twice.
TEST(ShippedDefaults, KeyboardKeysFollowTheFactoryKeyTable) {
  TempFolder folder;
  CKeyboardProfiledata data;
  data.SetDefaultProfilePath(shipped("keyboard.Json"));
  data.LoadSection(folder.file("first.Json"));
  const std::vector<KeyListEntry> keys = data.ReadKeyList();
  ASSERT_EQ(keys.size(), 126u);

  const std::map<int, KeyCode> landmarks = {
      {0, {0x20, 0, 0x29}},    {1, {0x20, 0, 0x3A}},    {12, {0x20, 0, 0x45}},  {16, {0xA0, 0x1B, 0}},
      {17, {0xA0, 0x24, 0}},   {18, {0x20, 0, 0}},      {21, {0x20, 0, 0x35}},  {31, {0x20, 0, 0x27}},
      {34, {0x20, 0, 0x2A}},   {43, {0x20, 0, 0x14}},   {55, {0x20, 0, 0x31}},  {62, {0x20, 0, 0x32}},
      {63, {0x20, 0, 0x39}},   {75, {0x20, 0, 0x28}},   {79, {0x20, 0, 0x8A}},  {84, {0x20, 0x02, 0}},
      {91, {0x20, 0, 0x10}},   {95, {0x20, 0x20, 0}},   {101, {0x20, 0, 0x89}}, {104, {0x20, 0, 0}},
      {105, {0x20, 0x01, 0}},  {108, {0x20, 0, 0x2C}},  {110, {0xA0, 0x01, 0}}, {112, {0x20, 0x10, 0}},
      {118, {0x20, 0, 0x58}},  {120, {0xD0, 0xA2, 1}},  {124, {0xD0, 0xA2, 5}}, {125, {0x20, 0x80, 0}},
  };
  // Holds each non-empty code folded by assignmentValue into one integer, so insert returning
  // false marks a repeat.
  std::set<int32_t> seen;
  for (const KeyListEntry& key : keys) {
    EXPECT_EQ(key.current, key.defaultCode) << key.position;
    const auto landmark = landmarks.find(key.position);
    if (landmark != landmarks.end()) {
      EXPECT_EQ(key.defaultCode, landmark->second) << key.position;
    }
    // Apart from the empty positions, every position has a code of its own.
    if (key.defaultCode != KeyCode{0x20, 0, 0}) {
      EXPECT_TRUE(seen.insert(assignmentValue(key.defaultCode)).second) << "code repeated at " << key.position;
    }
  }
  EXPECT_EQ(seen.size(), 126u - 4u);  // positions 18, 19, 20 and 104 carry no key
}

// The 11 buttons carry the listed codes in order, both as defaults and as current values; the five
// DPI stages rise strictly in dpiX, and the active stage and report stage indexes are in range.
TEST(ShippedDefaults, MouseButtonsAndStagesMatchTheDevice) {
  TempFolder folder;
  CMouseProfiledata data;
  data.SetDefaultProfilePath(shipped("mouse.Json"));
  data.LoadSection(folder.file("first.Json"));
  const std::vector<KeyCode> functionCodes = {
      {0x10, 0x01, 0}, {0x10, 0x02, 0}, {0x10, 0x04, 0}, {0x10, 0x10, 0}, {0x10, 0x08, 0}, {0x13, 0x01, 0},
      {0x13, 0x02, 0}, {0x13, 0x03, 0}, {0xA0, 0x1B, 0}, {0x16, 0x90, 1}, {0x14, 0x78, 2}};
  const std::vector<KeyListEntry> keys = data.ReadKeyList();
  ASSERT_EQ(keys.size(), functionCodes.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].defaultCode, functionCodes[i]) << i;
    EXPECT_EQ(keys[i].current, functionCodes[i]) << i;
  }
  const std::vector<DpiStageEntry> stages = data.ReadDpiStages();
  ASSERT_EQ(stages.size(), 5u);
  for (std::size_t i = 1; i < stages.size(); ++i) EXPECT_GT(stages[i].dpiX, stages[i - 1].dpiX);
  EXPECT_LT(data.GetActiveDpiStage(), 5);
  EXPECT_LE(data.ReadMouseSystemStages().reportStageActive, 4);
}

// Each of the 12 preset EQ types yields ten bands; comparing the section before and after catches
// a read that had to change the section to answer.
TEST(ShippedDefaults, HeadsetHasAPresetCurveForEveryType) {
  TempFolder folder;
  CHq7120Profiledata data;
  data.SetDefaultProfilePath(shipped("HD.Json"));
  data.LoadSection(folder.file("first.Json"));
  const Json::Value before = data.GetSection();
  for (int type = 1; type <= 12; ++type) EXPECT_EQ(data.ReadEqBands(type).size(), 10u);
  EXPECT_EQ(data.GetSection(), before) << "every preset row is present with its ten bands";
  EXPECT_EQ(data.ReadEqBands(5), std::vector<int32_t>(10, 0)) << "preset 5 is flat";
  EXPECT_EQ(data.ReadEqBands(1), (std::vector<int32_t>{7, 11, 2, -3, -1, 4, 9, 12, 9, 5}));
  const HeadsetSystemSetStages voice = data.ReadSystemSetStages();
  EXPECT_GE(voice.eqType, 1);
  EXPECT_LE(voice.eqType, 12);
  EXPECT_TRUE(data.ReadCustomEqNames().empty());
}

}  // namespace
}  // namespace zarvix::profile
