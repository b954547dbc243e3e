/*
 * Checks CMouseProfiledata. A profile with fewer than five DPI stages gets the rest from the
 * default document. The tests also cover the 9-byte record of one stage, the system stages stored
 * under misspelled keys with the report rate beside them, and correction entries. The fixture
 * writes a default document with five stages of X 10 to 50, red 9 and active stage 1, and each
 * test writes its profiles next to it.
 */
#include "profile/mouse_profile_data.h"

#include "profile_test_support.h"

#include <gtest/gtest.h>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::loadFile;
using testing::parse;
using testing::writeFile;

// Builds one stage object with X and Y both x and only red set, so stages can be told apart by X
// and their source by red.
std::string stageJson(int x, int red) {
  return R"({"StageActive":1,"StageXY":0,"StageDPIX":)" + std::to_string(x) + R"(,"StageDPIY":)" + std::to_string(x) +
         R"(,"StageColorR":)" + std::to_string(red) + R"(,"StageColorG":0,"StageColorB":0})";
}

// Builds a DPIStages object with the given active index and one stage per X value.
std::string stagesJson(int active, std::initializer_list<int> xs, int red) {
  std::string list;
  for (int x : xs) list += (list.empty() ? "" : ",") + stageJson(x, red);
  return R"({"StageActive":)" + std::to_string(active) + R"(,"StageDPIs":[)" + list + "]}";
}

class MouseProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(defaultPath, R"({"Device":[{"DPIStages":)" + stagesJson(1, {10, 20, 30, 40, 50}, 9) + "}]}");
    data.SetDefaultProfilePath(defaultPath);
  }

  std::string profile(const std::string& name, const std::string& sectionJson) {
    const std::string path = folder.file(name);
    writeFile(path, R"({"Device":[)" + sectionJson + "]}");
    return path;
  }

  std::vector<uint16_t> dpiX(const std::vector<DpiStageEntry>& stages) {
    std::vector<uint16_t> xs;
    for (const auto& s : stages) xs.push_back(s.dpiX);
    return xs;
  }

  TempFolder folder;
  std::string defaultPath = folder.file("mouse.Json");
  CMouseProfiledata data;
};

TEST_F(MouseProfileTest, ShortStageListsAreCompletedFromTheDefaults) {
  const std::string five = profile("five.Json", R"({"DPIStages":)" + stagesJson(4, {11, 21, 31, 41, 51}, 1) + "}");
  const std::string three = profile("three.Json", R"({"DPIStages":)" + stagesJson(2, {12, 22, 32}, 2) + "}");
  const std::string none = profile("none.Json", R"({"LightInfo":{}})");

  data.LoadSection(five);
  EXPECT_EQ(dpiX(data.ReadDpiStages()), (std::vector<uint16_t>{11, 21, 31, 41, 51}));
  EXPECT_EQ(data.GetActiveDpiStage(), 4);

  // Stages 3 and 4 come from the defaults, not from the profile that was active before.
  data.LoadSection(three);
  const std::vector<DpiStageEntry> stages = data.ReadDpiStages();
  EXPECT_EQ(dpiX(stages), (std::vector<uint16_t>{12, 22, 32, 40, 50}));
  EXPECT_EQ(stages[2].red, 2);
  // Stage 3 carries red 9 from the defaults, not the profile's red 2.
  EXPECT_EQ(stages[3].red, 9);
  EXPECT_EQ(data.GetActiveDpiStage(), 2);

  data.LoadSection(none);
  // Without DPIStages, every stage and the active index 1 come from the defaults.
  EXPECT_EQ(dpiX(data.ReadDpiStages()), (std::vector<uint16_t>{10, 20, 30, 40, 50}));
  EXPECT_EQ(data.GetActiveDpiStage(), 1);
}

TEST_F(MouseProfileTest, StagesWrittenAndReadBack) {
  const std::string path = profile("p.Json", R"({"DPIStages":)" + stagesJson(0, {1, 2, 3, 4, 5, 6}, 0) + "}");
  data.SetProfilePath(path);
  data.LoadSection(path);
  // Fields run active, XY, X, Y, red, green, blue. 0x1234 is saved as 4660 and 0x0203 as 515.
  const std::vector<DpiStageEntry> written = {{1, 1, 0x1234, 0x0203, 10, 20, 30}, {0, 0, 800, 800, 0, 0, 255}};
  data.WriteDpiStages(written);
  data.WriteActiveDpiStage(1);
  ASSERT_TRUE(data.Save());
  const Json::Value saved = loadFile(path)["Device"][0]["DPIStages"];
  EXPECT_EQ(saved["StageActive"], 1);
  EXPECT_EQ(saved["StageDPIs"][0], parse(R"({"StageActive":1,"StageXY":1,"StageDPIX":4660,"StageDPIY":515,
                                              "StageColorR":10,"StageColorG":20,"StageColorB":30})"));
  EXPECT_EQ(saved["StageDPIs"].size(), 6u) << "stages beyond the list stay";

  data.LoadSection(path);
  const std::vector<DpiStageEntry> read = data.ReadDpiStages();
  ASSERT_EQ(read.size(), 6u);
  EXPECT_EQ(read[0], written[0]);
  EXPECT_EQ(read[1], written[1]);
  // Stage 3 was not written and keeps X 3 from the file.
  EXPECT_EQ(read[2].dpiX, 3);
  EXPECT_EQ(data.GetActiveDpiStage(), 1);
}

TEST(DpiStageRecord, NineBytesWithSixteenBitValuesLowByteFirst) {
  const DpiStageEntry stage{1, 2, 0x1234, 0xABCD, 7, 8, 9};
  // X 0x1234 goes out as 34 12 and Y 0xABCD as CD AB, low byte first, between the two flag bytes
  // and the three colour bytes.
  const std::array<uint8_t, 9> bytes{1, 2, 0x34, 0x12, 0xCD, 0xAB, 7, 8, 9};
  EXPECT_EQ(stage.bytes(), bytes);
  EXPECT_EQ(DpiStageEntry::fromBytes(bytes), stage);
}

TEST_F(MouseProfileTest, ReportRateIsReadOnlyAlongWithTheSystemStages) {
  const struct {
    const char* section;
    MouseSystemStages expected;
  } cases[] = {
      {R"({"SystemStages":{"DoubleClickTime":6,"MouseSpeed":4,"PointerPrecision":1,"ScorllPage":0,"WheelScorlllinse":2},
          "ReportStages":{"StageActive":3}})",
       {6, 4, 1, 0, 2, 3}},
      {R"({"ReportStages":{"StageActive":3}})", {}},
      {R"({"SystemStages":{"ScrollPage":1,"WheelScrollLines":9},"ReportStages":{"StageActive":65537}})", {0, 0, 0, 0, 0, 65535}},
  };
  // The report rate comes from ReportStages only when SystemStages is present. The keys must be
  // spelled ScorllPage and WheelScorlllinse, so the third case's correct spellings read as zero,
  // while its 65537 clamps to 65535.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    data.LoadSection(profile("p.Json", c.section));
    EXPECT_EQ(data.ReadMouseSystemStages(), c.expected);
  }
}

TEST_F(MouseProfileTest, SystemStagesAreWrittenUnderTheirStoredSpellings) {
  const std::string path = profile("p.Json", R"({"ReportStages":{"StageActive":0,"Kept":1}})");
  data.LoadSection(path);
  // Writing creates SystemStages under the stored spellings and sets ReportStages.StageActive to
  // the rate, keeping other keys such as Kept.
  data.WriteMouseSystemStages({5, 10, 1, 1, 255, 4});
  EXPECT_EQ(data.GetSection(), parse(R"({
      "SystemStages":{"DoubleClickTime":5,"MouseSpeed":10,"PointerPrecision":1,"ScorllPage":1,"WheelScorlllinse":255},
      "ReportStages":{"StageActive":4,"Kept":1}})"));
  EXPECT_EQ(data.ReadMouseSystemStages(), (MouseSystemStages{5, 10, 1, 1, 255, 4}));
}

TEST_F(MouseProfileTest, CorrectionEntriesKeepTheirNames) {
  data.LoadSection(profile("p.Json", R"({"CorrectInfo":[
      {"CorrectPixThresh":3,"CorrectMinSq":260,"CorrectSelect":1,"CorrectName":"显示器 1"},
      {"CorrectName":7},
      null]})"));
  const std::vector<CorrectInfoEntry> entries = data.ReadCorrectInfo();
  ASSERT_EQ(entries.size(), 3u);
  // CorrectMinSq 260 clamps to 255, and the name keeps its UTF-8 text.
  EXPECT_EQ(entries[0], (CorrectInfoEntry{3, 255, 1, "显示器 1"}));
  // A name that is not a string, or a null element, gives an all-default entry.
  EXPECT_EQ(entries[1], CorrectInfoEntry{});
  EXPECT_EQ(entries[2], CorrectInfoEntry{});
}

}  // namespace
}  // namespace zarvix::profile
