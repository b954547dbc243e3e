/*
 * Covers CBasicProfiledata, plus the keyboard, mouse and headset data in the read-only check.
 * LoadSection picks one element of a profile's Device array. A missing element is filled from the
 * default document, and that repair is written back with every other key of the profile kept. Save
 * reads the document again and replaces only that element. Readers turn wrong types into zero,
 * clamp wide values and leave the section unchanged. Light effects are found through a light
 * configuration whose Guid names a .light file in the configuration's own folder.
 */
#include "profile/profile_data.h"

#include "profile/headset_profile_data.h"
#include "profile/keyboard_profile_data.h"
#include "profile/mouse_profile_data.h"
#include "profile_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::loadFile;
using testing::parse;
using testing::readFile;
using testing::writeFile;

// Its first Device element is the section that a repair copies into a profile.
constexpr const char* kDefaultDocument = R"({
  "profilename" : "profile1",
  "profileUUID" : "",
  "Device" : [ {
    "LightInfo" : { "SelectItem" : 1, "Light" : 4, "Speed" : 2, "Fx" : 1, "MultiColor" : 1,
                    "Red" : 255, "Green" : 0, "Blue" : 0, "ZZCCLedMode" : 0, "CustomGroup" : 0, "OldLedmode" : 1 },
    "LightList" : [],
    "KeyList" : [ { "Assignment" : 2097193, "DefaultAssignment" : 2097193 } ]
  } ]
})";

class ProfileDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(defaultPath, kDefaultDocument);
    data.SetDefaultProfilePath(defaultPath);
    data.SetProfilePath(profilePath);
  }

  Json::Value defaultSection() const { return parse(kDefaultDocument)["Device"][0]; }

  // Names of the files that a repair kept aside.
  std::vector<std::string> keptAside() const {
    // Copies kept aside carry the profile's name followed by .corrupt- and a suffix.
    std::vector<std::string> names;
    for (const std::string& name : folder.entries())
      if (name.rfind("p.Json.corrupt-", 0) == 0) names.push_back(name);
    return names;
  }

  TempFolder folder;
  std::string defaultPath = folder.file("keyboard.Json");
  std::string profilePath = folder.file("p.Json");
  CBasicProfiledata data;
};

TEST_F(ProfileDataTest, MissingSectionIsRepairedKeepingTheOtherKeys) {
  writeFile(profilePath, R"({"profilename":"Work","profileUUID":"p","Device":[],"Notes":{"a":[1,2]}})");
  // Device is empty, so element 0 is copied from the defaults and returned.
  EXPECT_EQ(data.LoadSection(profilePath), defaultSection());
  Json::Value expected = parse(R"({"profilename":"Work","profileUUID":"p","Device":[],"Notes":{"a":[1,2]}})");
  expected["Device"].append(defaultSection());
  // The repaired file keeps every other key and gains only the appended section.
  EXPECT_EQ(loadFile(profilePath), expected);
  // The profile was a readable document, so no copy of it is kept aside before the repair.
  EXPECT_TRUE(keptAside().empty());
}

TEST_F(ProfileDataTest, ReadableSectionIsUsedWithoutRewritingTheFile) {
  const std::string bytes = "// hand edited\n{ \"Device\" : [ { \"LightInfo\" : { \"Light\" : 2 } } ] }";
  writeFile(profilePath, bytes);
  EXPECT_EQ(data.LoadSection(profilePath), parse(R"({"LightInfo":{"Light":2}})"));
  // A readable section needs no repair, so the file stays byte for byte the same, hand-written
  // comment included.
  EXPECT_EQ(readFile(profilePath), bytes);
}

TEST_F(ProfileDataTest, WithoutADefaultDocumentNothingIsTouched) {
  CBasicProfiledata bare;
  bare.SetDefaultProfilePath(folder.file("missing.Json"));
  bare.SetProfilePath(profilePath);
  // With no default document there is no repair, and a missing profile is not created.
  EXPECT_TRUE(bare.LoadSection(profilePath).isNull());
  EXPECT_FALSE(std::filesystem::exists(profilePath));

  writeFile(profilePath, "damaged {");
  EXPECT_TRUE(bare.LoadSection(profilePath).isNull());
  // A damaged profile is also left as it is and not kept aside.
  EXPECT_EQ(readFile(profilePath), "damaged {");
  EXPECT_TRUE(keptAside().empty());
  EXPECT_EQ(bare.ReadLightInfo(), LightInfo{});
  EXPECT_FALSE(bare.Save()) << "nothing loaded, nothing to write";
}

TEST_F(ProfileDataTest, DefaultDocumentChangedOnDiskIsReadAgain) {
  data.LoadSection(profilePath);
  writeFile(defaultPath, R"({"Device":[{"LightInfo":{"Light":3,"Speed":1}}]})");
  const std::string second = folder.file("q.Json");
  // q.Json is missing, so its section must come from the rewritten default document, not the one
  // read during the first load.
  EXPECT_EQ(data.LoadSection(second), parse(R"({"LightInfo":{"Light":3,"Speed":1}})"));
}

TEST_F(ProfileDataTest, SaveReplacesOnlyTheSectionOfTheDocument) {
  writeFile(profilePath, R"({"profilename":"Work","Device":[{"LightInfo":{"Light":1}},{"Other":1}],"Extra":[1]})");
  data.LoadSection(profilePath);
  LightInfo info = data.ReadLightInfo();
  info.light = 3;
  data.WriteLightInfo(info);
  // Another writer renamed the profile meanwhile (a name of the same length, so only the
  // file's identity tells): Save reads the document again and keeps the new name.
  JsonFileStore().Store(profilePath, parse(R"({"profilename":"Home","Device":[{"LightInfo":{"Light":1}},{"Other":1}],"Extra":[1]})"));
  ASSERT_TRUE(data.Save());
  Json::Value saved = loadFile(profilePath);
  EXPECT_EQ(saved["profilename"], "Home");
  EXPECT_EQ(saved["Extra"], parse("[1]"));
  // Device element 1 and the top-level Extra survive because only element 0 is replaced.
  EXPECT_EQ(saved["Device"][1], parse(R"({"Other":1})"));
  EXPECT_EQ(saved["Device"][0]["LightInfo"]["Light"], 3);

  info.speed = 4;
  data.WriteLightInfo(info);
  ASSERT_TRUE(data.Save());
  saved = loadFile(profilePath);
  // A second Save keeps the new name and the earlier Light change while adding Speed.
  EXPECT_EQ(saved["profilename"], "Home");
  EXPECT_EQ(saved["Device"][0]["LightInfo"]["Speed"], 4);
  EXPECT_EQ(saved["Device"][0]["LightInfo"]["Light"], 3);
}

TEST_F(ProfileDataTest, AbsentLightInfoReadsAsZerosAndIsWrittenWithElevenKeys) {
  writeFile(profilePath, R"({"Device":[{"KeyList":[]}]})");
  data.LoadSection(profilePath);
  // An absent LightInfo gives fourteen zero bytes.
  EXPECT_EQ(data.ReadLightInfo().bytes(), (std::array<uint8_t, 14>{}));

  // Fourteen bytes in LightInfo order; the three 7s sit at bytes 8 to 10.
  const LightInfo written = LightInfo::fromBytes({5, 4, 3, 1, 1, 10, 20, 30, 7, 7, 7, 2, 6, 9});
  data.WriteLightInfo(written);
  ASSERT_TRUE(data.Save());
  const Json::Value object = loadFile(profilePath)["Device"][0]["LightInfo"];
  // Exactly eleven keys are written, none of them for bytes 8 to 10.
  EXPECT_THAT(object.getMemberNames(),
              ::testing::UnorderedElementsAre("SelectItem", "Light", "Speed", "Fx", "MultiColor", "Red", "Green",
                                              "Blue", "ZZCCLedMode", "CustomGroup", "OldLedmode"));
  data.LoadSection(profilePath);
  EXPECT_EQ(data.ReadLightInfo().bytes(), (std::array<uint8_t, 14>{5, 4, 3, 1, 1, 10, 20, 30, 0, 0, 0, 2, 6, 9}))
      << "bytes 8-10 are not stored";
}

struct ConversionCase {
  const char* json;
  uint8_t light;       // integer conversion clamped to 8 bits
  uint8_t multiColor;  // boolean conversion
};

TEST_F(ProfileDataTest, ValuesOfTheWrongTypeReadAsZeroAndWideOnesAreClamped) {
  // 3.9 truncates to 3, and 0.5 truncates to 0 while still counting as true. Strings, null, arrays
  // and objects read as 0. 1e30 clamps to 255, and so does 4294967297, which does not come out as
  // 1.
  const std::vector<ConversionCase> cases = {
      {"4", 4, 1},      {"257", 255, 1},  {"-1", 0, 1},   {"0", 0, 0},       {"3.9", 3, 1},
      {"0.5", 0, 1},    {"true", 1, 1},   {"false", 0, 0}, {"\"4\"", 0, 0},   {"null", 0, 0},
      {"[4]", 0, 0},    {"{}", 0, 0},     {"1e30", 255, 1}, {"4294967297", 255, 1},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.json);
    writeFile(profilePath, std::string(R"({"Device":[{"LightInfo":{"Light":)") + c.json + R"(,"MultiColor":)" +
                               c.json + "}}]}");
    // Each case rewrites and reloads the same profile.
    data.LoadSection(profilePath);
    const LightInfo info = data.ReadLightInfo();
    EXPECT_EQ(info.light, c.light);
    EXPECT_EQ(info.multiColor, c.multiColor);
  }
}

TEST_F(ProfileDataTest, ReadersBeforeAnyLoadSeeDefaults) {
  EXPECT_EQ(data.ReadLightInfo(), LightInfo{});
  EXPECT_EQ(data.ReadAudioLightInfo(), AudioLightInfo{});
  EXPECT_TRUE(data.ReadLightList().empty());
  EXPECT_TRUE(data.ReadLightEffect().empty());
  EXPECT_TRUE(data.GetSection().isNull());
  // Reading before any LoadSection writes nothing to the profile path.
  EXPECT_FALSE(std::filesystem::exists(profilePath));
}

// Readers use const access: looking for a missing key must not add it to the document.
TEST_F(ProfileDataTest, ReadersLeaveTheSectionAsTheyFoundIt) {
  // LightInfo is a number and the other objects are empty, so a reader using non-const jsoncpp
  // indexing would add the keys it looks for.
  const char* sparse = R"({"Device":[{"LightInfo":5,"KeyList":[{}],"SystemStages":{},"DPIStages":{"StageDPIs":[{}]}}]})";
  struct Reader {
    const char* name;
    std::function<Json::Value(const std::string&)> run;
  };
  const std::vector<Reader> readers = {
      {"basic",
       [](const std::string& path) {
         CBasicProfiledata d;
         d.LoadSection(path);
         d.ReadLightInfo();
         d.ReadAudioLightInfo();
         d.ReadLightList();
         d.ReadLightEffect();
         return d.GetSection();
       }},
      {"keyboard",
       [](const std::string& path) {
         CKeyboardProfiledata d;
         d.LoadSection(path);
         d.ReadKeyList();
         d.ReadKeyboardSystemStages();
         d.ReadCustomLightGroup();
         d.ReadAudioLightInfo();
         return d.GetSection();
       }},
      {"mouse",
       [](const std::string& path) {
         CMouseProfiledata d;
         d.LoadSection(path);
         d.ReadKeyList();
         d.ReadDpiStages();
         d.ReadMouseSystemStages();
         d.ReadCorrectInfo();
         return d.GetSection();
       }},
      {"headset",
       [](const std::string& path) {
         CHq7120Profiledata d;
         d.LoadSection(path);
         d.ReadSystemSetStages();
         d.ReadCustomEqNames();
         d.ReadEqBands(13);
         return d.GetSection();
       }},
  };
  writeFile(profilePath, sparse);
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    // Each reader's section must still equal element 0 of the file exactly.
    EXPECT_EQ(reader.run(profilePath), parse(sparse)["Device"][0]);
  }
}

TEST_F(ProfileDataTest, AudioLightInfoKeepsItsFlagsAsZeroOrOne) {
  data.LoadSection(profilePath);
  // The 9 in the eighth field is a flag. It is stored as 1 under 7ColorFlags and reads back as 1.
  const AudioLightInfo info{3, 1, 2, 3, 4, 5, 6, 9, 0};
  data.WriteAudioLightInfo(info);
  const Json::Value& object = data.GetSection()["AudioLightInfo"];
  EXPECT_EQ(object["7ColorFlags"], 1);
  EXPECT_EQ(object["ColorTypeFlags"], 0);
  EXPECT_EQ(object["AudioMode"], 3);
  EXPECT_EQ(data.ReadAudioLightInfo(), (AudioLightInfo{3, 1, 2, 3, 4, 5, 6, 1, 0}));
}

TEST_F(ProfileDataTest, LightListMarksWhichKeysHaveAnEffect) {
  writeFile(profilePath, R"({"Device":[{"LightList":[
      null,
      {"LEDREGMode":2,"LEDBrightness":3,"LEDSpeed":4,"LEDDirection":5,"LEDMultiColor":0,"red":1,"green":2,"blue":300},
      7,
      {}
  ]}]})");
  data.LoadSection(profilePath);
  const std::vector<LightListEntry> list = data.ReadLightList();
  ASSERT_EQ(list.size(), 4u);
  // A null element gives a non-present, all-zero entry.
  EXPECT_EQ(list[0], LightListEntry{});
  LightListEntry effect{2, 3, 4, 1, 0, 1, 2, 255};
  // Keys map to fields in order. LEDDirection 5 reads as 1, blue 300 clamps to 255, and present
  // marks that the element held an effect.
  effect.present = 1;
  EXPECT_EQ(list[1], effect);
  EXPECT_EQ(list[2], LightListEntry{}) << "an element that is no object is no effect";
  // An empty object still counts as an effect, with zeros.
  EXPECT_EQ(list[3].present, 1);

  Json::Value many(Json::arrayValue);
  for (int i = 0; i < 1000; ++i) many.append(Json::Value(Json::objectValue));
  Json::Value doc;
  doc["Device"][0]["LightList"] = many;
  JsonFileStore().Store(profilePath, doc);
  data.LoadSection(profilePath);
  // A thousand entries are cut to kMaxLightPoints.
  EXPECT_EQ(data.ReadLightList().size(), kMaxLightPoints);
}

class LightEffectTest : public ProfileDataTest {
 protected:
  void SetUp() override {
    ProfileDataTest::SetUp();
    // good.light sits beside the configuration, a decoy of the same name lies in cwd, and
    // secret.light is reachable only through names the check must refuse.
    writeFile(folder.file("good.light"), R"({"LEDEffectList":[
        {"LEDREGMode":4,"LEDBrightness":3,"LEDSpeed":2,"LEDDirection":1,"LEDMultiColor":1,
         "red":10,"green":20,"blue":30,"Time":70000,"Cyle":-2},
        {"LEDREGMode":1,"Time":"x"}]})");
    std::filesystem::create_directories(folder.file("cwd"));
    writeFile(folder.file("cwd/good.light"), R"({"LEDEffectList":[{"LEDREGMode":9}]})");
    writeFile(folder.file("secret.light"), R"({"LEDEffectList":[{"LEDREGMode":5}]})");
  }

  // Builds a light configuration whose entry 1 names guid, and a profile whose SelectItem minus
  // base picks the entry. For example, SelectItem 6 with base 5 picks entry 1.
  std::vector<LightEffectStep> effectFor(const std::string& guid, uint8_t selectItem, int base = 0) {
    Json::Value config;
    config["LightInfo"][0][0]["Guid"] = "unused";
    config["LightInfo"][0][1]["Guid"] = guid;
    config["LightInfo"][0][1]["LightName"] = "mine";
    const std::string configPath = folder.file("torvi_light.config");
    JsonFileStore().Store(configPath, config);
    writeFile(profilePath, R"({"Device":[{"LightInfo":{"SelectItem":)" + std::to_string(selectItem) + "}}]}");
    CBasicProfiledata d;
    d.SetUserEffectBase(base);
    d.LoadSection(profilePath);
    d.ReadLightInfo();
    d.LoadLightConfig(configPath);
    return d.ReadLightEffect();
  }
};

TEST_F(LightEffectTest, ReadsTheSelectedEffectFromTheConfigurationFolder) {
  // The working folder holds another file of the same name: it must not be the one read.
  const std::filesystem::path previous = std::filesystem::current_path();
  // In cwd, a lookup relative to the working folder would find the decoy. The previous folder is
  // restored before anything is asserted.
  std::filesystem::current_path(folder.file("cwd"));
  const std::vector<LightEffectStep> steps = effectFor("good", 1);
  std::filesystem::current_path(previous);

  ASSERT_EQ(steps.size(), 2u);
  // Time 70000 and Cyle -2 pass unclamped. The second step's missing keys and its non-numeric Time
  // read as 0.
  EXPECT_EQ(steps[0], (LightEffectStep{4, 3, 2, 1, 1, 10, 20, 30, 70000, -2}));
  EXPECT_EQ(steps[1], (LightEffectStep{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(effectFor("good", 6, 5).size(), 2u) << "effect 1 with the user effects starting at 5";
}

TEST_F(LightEffectTest, NoEffectWhenNothingValidIsSelected) {
  const struct {
    const char* why;
    std::string guid;
    uint8_t selectItem;
    int base;
  } cases[] = {
      {"selection below the first user effect", "good", 3, 5},
      {"no such effect in the configuration", "good", 7, 0},
      {"file missing", "absent", 1, 0},
      {"climbs out of the folder", "cwd/../secret", 1, 0},
      {"absolute path", folder.file("secret"), 1, 0},
      {"parent folder", "..", 1, 0},
      {"backslash path", "cwd\\good", 1, 0},
      {"empty name", "", 1, 0},
  };
  // Selection 3 with base 5 falls below the user effects, and 7 has no entry. The other cases name
  // a file that is missing, lies outside the configuration folder or is not a plain name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(effectFor(c.guid, c.selectItem, c.base).empty());
  }
  CBasicProfiledata noConfig;
  // With no configuration loaded there is no effect.
  EXPECT_TRUE(noConfig.ReadLightEffect().empty());
}

TEST_F(ProfileDataTest, UserEffectNamesComeFromTheLightConfigurationInOrder) {
  const std::string configPath = folder.file("torvi_light.config");
  writeFile(configPath, R"({"LightInfo":[[{"Guid":"a","LightName":"Rain"},{"Guid":"b"},{"Guid":"c","LightName":"雪"}]]})");
  CBasicProfiledata d;
  EXPECT_TRUE(d.ReadLightEffectNames().empty()) << "before any configuration";
  d.LoadLightConfig(configPath);
  // A missing LightName gives an empty string, so names stay in step with entries.
  EXPECT_EQ(d.ReadLightEffectNames(), (std::vector<std::string>{"Rain", "", "雪"}));
  d.LoadLightConfig(folder.file("absent.config"));
  EXPECT_TRUE(d.ReadLightEffectNames().empty()) << "a configuration that is gone takes its effects with it";
}

TEST(PlainFileName, AcceptsOnlyANameWithinOneFolder) {
  // Braces, dashes, spaces, inner dots and non-ASCII bytes are allowed. Empty names, dot names,
  // slashes, backslashes and an embedded NUL are not.
  EXPECT_TRUE(isPlainFileName("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
  EXPECT_TRUE(isPlainFileName("效果 1.v2"));
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "/etc/passwd", "..\\x", "a\\b", std::string("a\0b", 3)})
    EXPECT_FALSE(isPlainFileName(bad)) << bad;
}

TEST(ProfilePaths, EmptyPathsAndOutOfRangeIndexesAreIgnored) {
  CBasicProfiledata d;
  d.SetProfilePath("/a/p.Json");
  d.SetProfilePath("");
  d.SetDefaultProfilePath("/d/keyboard.Json");
  d.SetDefaultProfilePath("");
  d.SetLightConfigPath("/a/torvi_light.config");
  d.SetLightConfigPath("");
  d.SetSectionIndex(3);
  d.SetSectionIndex(-1);
  d.SetSectionIndex(1 << 30);
  // Each empty path and each out-of-range index leaves the earlier value in place, so 3 survives
  // both -1 and 1 << 30.
  EXPECT_EQ(d.GetProfilePath(), "/a/p.Json");
  EXPECT_EQ(d.GetDefaultProfilePath(), "/d/keyboard.Json");
  EXPECT_EQ(d.GetLightConfigPath(), "/a/torvi_light.config");
  EXPECT_EQ(d.GetSectionIndex(), 3);
}

TEST_F(ProfileDataTest, SectionIndexSelectsTheDeviceElement) {
  writeFile(profilePath, R"({"Device":[{"LightInfo":{"Light":1}},{"LightInfo":{"Light":2}}]})");
  data.SetSectionIndex(1);
  data.LoadSection(profilePath);
  EXPECT_EQ(data.ReadLightInfo().light, 2);
  data.SetSectionIndex(2);
  data.LoadSection(profilePath);  // no element 2 and none in the defaults: nothing to repair with
  // With nothing to repair from, the section stays null and the file keeps its two elements.
  EXPECT_TRUE(data.GetSection().isNull());
  EXPECT_EQ(loadFile(profilePath)["Device"].size(), 2u);
}

}  // namespace
}  // namespace zarvix::profile
