/*
 * Checks how CKeyboardProfiledata maps a profile's Device section onto keyboard values: key
 * assignments packed as 24-bit integers, the key list with current and default codes, 16-bit
 * system stages and groups of custom light colours. The fixture writes a profile whose Device
 * array holds the section under test, points the data at that file and loads it. Save writes back
 * to that path, while the Other calls work on a second file kept apart from the first.
 */
#include "profile/keyboard_profile_data.h"

#include "profile_test_support.h"

#include <gtest/gtest.h>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::loadFile;
using testing::parse;
using testing::writeFile;

class KeyboardProfileTest : public ::testing::Test {
 protected:
  // SetProfilePath gives Save its target, and LoadSection then reads element 0 of the written
  // document.
  void load(const std::string& sectionJson) {
    writeFile(profilePath, R"({"profilename":"Work","Device":[)" + sectionJson + "]}");
    data.SetProfilePath(profilePath);
    data.LoadSection(profilePath);
  }

  TempFolder folder;
  // This member is declared after folder because members are initialised in declaration order and
  // folder must exist first.
  std::string profilePath = folder.file("p.Json");
  CKeyboardProfiledata data;
};

// The top byte of an assignment is the type and the next two are data. For example, 0x200029,
// stored as 2097193, splits into 20 00 29. Negative or wider values clamp instead of being cut.
TEST(KeyCodes, AssignmentIntegersSplitIntoTypeAndData) {
  const struct {
    int64_t value;
    KeyCode code;
  } cases[] = {
      {0x200029, {0x20, 0x00, 0x29}}, {0xA01B00, {0xA0, 0x1B, 0x00}}, {0xD0A205, {0xD0, 0xA2, 0x05}},
      {0, {0, 0, 0}},                  {0xFFFFFF, {0xFF, 0xFF, 0xFF}},
      // Outside 24 bits the value is clamped, not cut: -5 would otherwise become FF FF FB.
      {0x1234567, {0xFF, 0xFF, 0xFF}}, {-1, {0, 0, 0}}, {-5, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyCodeFromAssignment(c.value), c.code) << c.value;
    // Packing a split code again must give back a value that splits the same way.
    EXPECT_EQ(keyCodeFromAssignment(assignmentValue(c.code)), c.code) << c.value;
  }
}

TEST_F(KeyboardProfileTest, KeyListReadsPositionsAndBothCodes) {
  load(R"({"KeyList":[{"Assignment":2097193,"DefaultAssignment":2097193},
                      {"Assignment":10492672},
                      {"Assignment":"x","DefaultAssignment":13935105},
                      null]})");
  const std::vector<KeyListEntry> keys = data.ReadKeyList();
  ASSERT_EQ(keys.size(), 4u);
  // Positions are the element indexes. 2097193 is 0x200029 for both codes.
  EXPECT_EQ(keys[0], (KeyListEntry{0, {0x20, 0, 0x29}, 0, {0x20, 0, 0x29}}));
  // 10492672 is 0xA01B00. A missing DefaultAssignment reads as a zero code.
  EXPECT_EQ(keys[1], (KeyListEntry{1, {0xA0, 0x1B, 0}, 1, {0, 0, 0}}));
  // A non-integer Assignment reads as zeros, while 13935105, that is 0xD4A201, is still taken for
  // the default.
  EXPECT_EQ(keys[2], (KeyListEntry{2, {0, 0, 0}, 2, {0xD4, 0xA2, 0x01}}));
  // A null element still takes a position, with empty codes.
  EXPECT_EQ(keys[3], (KeyListEntry{3, {}, 3, {}}));
  // GetKeyList gives the same list that ReadKeyList returned.
  EXPECT_EQ(data.GetKeyList(), keys);
}

TEST_F(KeyboardProfileTest, KeyListWriterSetsOnlyTheAssignmentsItIsGiven) {
  load(R"({"KeyList":[{"Assignment":1,"DefaultAssignment":1},{"Assignment":2},{"Assignment":3,"DefaultAssignment":3}]})");
  std::vector<KeyListEntry> keys = data.ReadKeyList();
  keys.resize(2);
  keys[0].current = {0x10, 0x01, 0x00};
  keys[1].current = {0x70, 0x02, 0x01};
  // Only Assignment is written: 10 01 00 becomes 1048832 and 70 02 01 becomes 7340545.
  // DefaultAssignment and the third element, beyond the shorter list, stay as loaded.
  data.WriteKeyList(keys);
  ASSERT_TRUE(data.Save());
  EXPECT_EQ(loadFile(profilePath)["Device"][0]["KeyList"],
            parse(R"([{"Assignment":1048832,"DefaultAssignment":1},{"Assignment":7340545},{"Assignment":3,"DefaultAssignment":3}])"));

  // A longer list grows the array with assignments only.
  keys.resize(4);
  keys[3].current = {0x20, 0x00, 0x04};
  // Entries past the end of the array are appended with Assignment only: 20 00 04 becomes 2097156.
  data.WriteKeyList(keys);
  EXPECT_EQ(data.GetSection()["KeyList"][3], parse(R"({"Assignment":2097156})"));
}

TEST_F(KeyboardProfileTest, KeyListLengthIsBoundedByThePositionWidth) {
  Json::Value doc;
  Json::Value& keys = doc["Device"][0]["KeyList"];
  // The list gets kMaxListEntries + 100 null elements. Reading stops at the cap, and because
  // positions count from zero, the last position is 0xFFFF, the largest 16-bit value.
  keys.resize(static_cast<Json::ArrayIndex>(kMaxListEntries + 100));
  JsonFileStore().Store(profilePath, doc);
  data.LoadSection(profilePath);
  const std::vector<KeyListEntry> list = data.ReadKeyList();
  ASSERT_EQ(list.size(), kMaxListEntries);
  EXPECT_EQ(list.back().position, 0xFFFF);
}

TEST_F(KeyboardProfileTest, KeyListOfAnotherProfileIsEditedApart) {
  load(R"({"KeyList":[{"Assignment":1}]})");
  const std::string other = folder.file("o.Json");
  writeFile(other, R"({"profilename":"Other","Device":[{"KeyList":[{"Assignment":7340544,"DefaultAssignment":5}]}]})");
  // The other file is loaded into its own section; 7340544 is 0x700200.
  data.LoadOtherSection(other);
  std::vector<KeyListEntry> keys = data.ReadOtherKeyList();
  ASSERT_EQ(keys.size(), 1u);
  keys[0].current = keys[0].defaultCode;  // the macro it named was deleted
  // Resetting current to the default 5 writes Assignment 5 into the other file only.
  data.WriteOtherKeyList(keys);
  ASSERT_TRUE(data.SaveOtherSection(other));
  EXPECT_EQ(loadFile(other), parse(R"({"profilename":"Other","Device":[{"KeyList":[{"Assignment":5,"DefaultAssignment":5}]}]})"));
  // The main list still reads Assignment 1 as 00 00 01, and its file is unchanged.
  EXPECT_EQ(data.ReadKeyList()[0].current, (KeyCode{0, 0, 1}));
  EXPECT_EQ(loadFile(profilePath)["Device"][0]["KeyList"][0]["Assignment"], 1);
}

TEST_F(KeyboardProfileTest, SystemStagesRoundTripAsSixteenBitValues) {
  load(R"({"SystemStages":{"Repeat":70000,"RepeatDelay":3,"Key6Flag":1,"PollingRate":2,"WFlag":true,"WinFlag":"1"}})");
  // Repeat 70000 clamps to 65535 and boolean true reads as 1, but the string "1" is no number and
  // reads as 0.
  EXPECT_EQ(data.ReadKeyboardSystemStages(), (KeyboardSystemStages{65535, 3, 1, 2, 1, 0}));
  const KeyboardSystemStages stages{30, 2, 0, 3, 1, 1};
  data.WriteKeyboardSystemStages(stages);
  ASSERT_TRUE(data.Save());
  EXPECT_EQ(loadFile(profilePath)["Device"][0]["SystemStages"],
            parse(R"({"Repeat":30,"RepeatDelay":2,"Key6Flag":0,"PollingRate":3,"WFlag":1,"WinFlag":1})"));
  EXPECT_EQ(data.ReadKeyboardSystemStages(), stages);
}

TEST_F(KeyboardProfileTest, MissingCustomColoursAreCreatedAsZeros) {
  load(R"({"CustomLightMode":{"LightColorInfo":[
      [{"Red":1,"Green":2,"Blue":3,"Alpha":255}, null]
  ]}})");
  // Group 2 does not exist yet: zeros, and the group is created for the next save.
  EXPECT_EQ(data.ReadCustomLightColors(2, 3), std::vector<CustomLightColor>(3));
  const Json::Value zero = parse(R"({"Red":0,"Green":0,"Blue":0,"Alpha":0})");
  const Json::Value& groups = data.GetSection()["CustomLightMode"]["LightColorInfo"];
  // Creating group 2 grows the array to three entries and leaves group 1 as null rather than
  // filling it.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(groups[1].isNull());
  Json::Value threeZeros(Json::arrayValue);
  for (int j = 0; j < 3; ++j) threeZeros.append(zero);
  EXPECT_EQ(groups[2], threeZeros);

  // Group 0: entry 0 is kept, the null entry 1 and the missing entry 2 become zeros.
  const std::vector<CustomLightColor> colors = data.ReadCustomLightColors(0, 3);
  EXPECT_EQ(colors, (std::vector<CustomLightColor>{{1, 2, 3, 255}, {}, {}}));
  EXPECT_EQ(groups[0][1], zero);
  EXPECT_EQ(groups[0][2], zero);
  EXPECT_EQ(data.GetCustomLightColors(), colors);
}

TEST_F(KeyboardProfileTest, CustomColourGroupAndCountFromAFileAreBounded) {
  load(R"({"CustomLightMode":{"CustomLightModeGroupIndex":4000000000,"LightColorInfo":[]}})");
  const Json::Value before = data.GetSection();
  EXPECT_EQ(data.ReadCustomLightGroup(), kMaxCustomGroups - 1) << "clamped to the last group";
  // For a group below zero or at kMaxCustomGroups, reading still returns the requested count but
  // creates nothing, and writing is ignored.
  for (int badGroup : {-1, kMaxCustomGroups}) {
    EXPECT_EQ(data.ReadCustomLightColors(badGroup, 4).size(), 4u);
    data.WriteCustomLightColors({{1, 1, 1, 1}}, badGroup);
  }
  EXPECT_EQ(data.GetSection(), before) << "no group outside the byte range is created";
  // The count is capped at kMaxLightPoints, and a negative count gives no colours.
  EXPECT_EQ(data.ReadCustomLightColors(0, 100000).size(), kMaxLightPoints);
  EXPECT_TRUE(data.ReadCustomLightColors(0, -5).empty());
}

TEST_F(KeyboardProfileTest, CustomColoursAndGroupAreSaved) {
  // CustomLightMode holds a number here. Writing colours and a group replaces it with data that
  // reads back after reloading.
  load(R"({"CustomLightMode":5})");
  const std::vector<CustomLightColor> colors = {{255, 0, 0, 255}, {0, 128, 0, 200}};
  data.WriteCustomLightColors(colors, 1);
  data.WriteCustomLightGroup(1);
  ASSERT_TRUE(data.Save());
  data.LoadSection(profilePath);
  EXPECT_EQ(data.ReadCustomLightGroup(), 1);
  EXPECT_EQ(data.ReadCustomLightColors(1, 2), colors);
}

}  // namespace
}  // namespace zarvix::profile
