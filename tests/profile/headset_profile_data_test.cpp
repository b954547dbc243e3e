/*
 * Tests CHq7120Profiledata's equaliser and voice-setting accessors against a profile written into
 * a temporary folder. Each test writes one section through load, which sets the path and loads it.
 * Save writes back to that same path, so reloading checks round trips. Covers preset row choice by
 * equaliser type, creation of missing rows, bounds on custom curve indexes, rebuilding of the name
 * list, and the stored key spellings.
 */
#include "profile/headset_profile_data.h"

#include "profile_test_support.h"

#include <gtest/gtest.h>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::loadFile;
using testing::parse;
using testing::writeFile;

// kEqBandCount objects whose values count up from first: first = 300 gives 300 to 309, so a read
// shows which row it came from.
std::string rowJson(int first) {
  std::string row;
  for (int i = 0; i < kEqBandCount; ++i) row += (i ? "," : "") + std::string(R"({"value":)") + std::to_string(first + i) + "}";
  return "[" + row + "]";
}

class HeadsetProfileTest : public ::testing::Test {
 protected:
  void load(const std::string& sectionJson) {
    // The section becomes the only element of Device, which LoadSection then reads.
    writeFile(profilePath, R"({"Device":[)" + sectionJson + "]}");
    data.SetProfilePath(profilePath);
    data.LoadSection(profilePath);
  }

  TempFolder folder;
  std::string profilePath = folder.file("p.Json");
  CHq7120Profiledata data;
};

TEST_F(HeadsetProfileTest, EqualiserTypeChoosesTheRow) {
  std::string rows;
  // Thirteen rows where row r starts at 100 * r.
  for (int r = 0; r <= 12; ++r) rows += (r ? "," : "") + rowJson(100 * r);
  load(R"({"EQHzValueInfo":[)" + rows + "]}");
  const struct {
    int type;
    int row;
  } cases[] = {{0, 1}, {1, 1}, {7, 7}, {12, 12}, {14, 1}, {20, 1}, {-3, 1}};
  for (const auto& c : cases) {
    const std::vector<int32_t> bands = data.ReadEqBands(c.type);
    ASSERT_EQ(bands.size(), 10u) << c.type;
    EXPECT_EQ(bands.front(), 100 * c.row) << c.type;
    EXPECT_EQ(bands.back(), 100 * c.row + 9) << c.type;
  }
  const Json::Value before = data.GetSection();
  EXPECT_TRUE(data.ReadEqBands(kCustomEqType).empty());
  data.WriteEqBands(kCustomEqType, EqBands{1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(data.GetSection(), before) << "the custom curve is not kept in the preset rows";
}

TEST_F(HeadsetProfileTest, MissingRowIsCreatedWithZerosAndShortRowsAreNot) {
  // Row 0 is null, and row 1 is shorter than ten, holding a number, a string and an empty object.
  load(R"({"EQHzValueInfo":[null,[{"value":-3},{"value":"x"},{}]]})");
  // Row 4 is absent: the read grows the array to five rows and stores ten zero-valued objects in
  // row 4.
  EXPECT_EQ(data.ReadEqBands(4), std::vector<int32_t>(10, 0));
  const Json::Value& rows = data.GetSection()["EQHzValueInfo"];
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4].size(), 10u);
  EXPECT_EQ(rows[4][9], parse(R"({"value":0})"));

  // Row 1 reads -3 and then 0 for the string, the empty object and the missing bands, so the
  // result is ten long while the stored row stays at three.
  EXPECT_EQ(data.ReadEqBands(1), (std::vector<int32_t>{-3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rows[1].size(), 3u) << "a present row is read, not padded";
}

TEST_F(HeadsetProfileTest, BandsRoundTripThroughTheFile) {
  load(R"({"SystemSetStages":{}})");
  const EqBands preset{-12, -6, 0, 6, 12, -1, 1, 2, 3, 4};
  const EqBands custom{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  data.WriteEqBands(3, preset);
  data.WriteCustomEqBands(2, custom);
  ASSERT_TRUE(data.Save());
  data.LoadSection(profilePath);
  EXPECT_EQ(data.ReadEqBands(3), std::vector<int32_t>(preset.begin(), preset.end()));
  EXPECT_EQ(data.ReadCustomEqBands(2), std::vector<int32_t>(custom.begin(), custom.end()));
  // GetEqBands here gives the curve just written as custom curve 2.
  EXPECT_EQ(data.GetEqBands(), std::vector<int32_t>(custom.begin(), custom.end()));
}

TEST_F(HeadsetProfileTest, CustomCurveIndexOutsideTheListIsNotCreated) {
  load(R"({"CustomEQHzValueInfo":[]})");
  const Json::Value before = data.GetSection();
  // -1, one past the last allowed index, and a huge index: reads give ten zeros and writes leave
  // the section untouched.
  for (int n : {-1, kMaxCustomEqCurves, 1 << 30}) {
    EXPECT_EQ(data.ReadCustomEqBands(n), std::vector<int32_t>(10, 0)) << n;
    data.WriteCustomEqBands(n, EqBands{});
  }
  EXPECT_EQ(data.GetSection(), before);
}

TEST_F(HeadsetProfileTest, CustomNamesAreRebuiltWhole) {
  // The bare number 5 reads as an empty name, and the Extra member is dropped when the list is
  // written again.
  load(R"({"CustomEQNameInfo":[{"Name":"old","Extra":1},{"Name":"gone"},5]})");
  EXPECT_EQ(data.ReadCustomEqNames(), (std::vector<std::string>{"old", "gone", ""}));
  data.WriteCustomEqNames({"摇滚", "Bass"});
  EXPECT_EQ(data.GetSection()["CustomEQNameInfo"], parse(R"([{"Name":"摇滚"},{"Name":"Bass"}])"));
  EXPECT_EQ(data.ReadCustomEqNames(), (std::vector<std::string>{"摇滚", "Bass"}));
}

TEST_F(HeadsetProfileTest, VoiceSettingsUseTheStoredSpellings) {
  // The keys keep the spellings Selet and Moniter, and HeadsetSystemSetStages takes its values in
  // the same order as these keys.
  load(R"({"SystemSetStages":{"MagicEnable":1,"MagicType":3,"EqType":13,"CustomEqSeletIndex":2,
                              "MicInSelect":1,"MicInValue":75,"MicMoniterSelect":0,"MicMoniterValue":40}})");
  EXPECT_EQ(data.ReadSystemSetStages(), (HeadsetSystemSetStages{1, 3, 13, 2, 1, 75, 0, 40}));
  data.WriteSystemSetStages({0, 1, 5, 0, 0, 100, 1, 60});
  ASSERT_TRUE(data.Save());
  EXPECT_EQ(loadFile(profilePath)["Device"][0]["SystemSetStages"],
            parse(R"({"MagicEnable":0,"MagicType":1,"EqType":5,"CustomEqSeletIndex":0,
                      "MicInSelect":0,"MicInValue":100,"MicMoniterSelect":1,"MicMoniterValue":60})"));
}

}  // namespace
}  // namespace zarvix::profile
