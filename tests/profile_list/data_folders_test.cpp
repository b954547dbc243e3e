/*
 * Checks the helpers that turn identifiers into paths and folders, that choose the user data root
 * from XDG_DATA_HOME or HOME, and that locate the shipped defaults of each kind. It also covers
 * the INI edits that store the skin image and the parsing of the default light name lists. Path
 * helpers answer an empty string for any name that is not plain, and folder helpers create what
 * they return.
 */
#include "profile/data_folders.h"
#include "profile/data_folders_default_light.h"
#include "profile/data_folders_main_ini.h"

#include "profile/profile_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zarvix::profile {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
namespace fs = std::filesystem;

// Empty, ".", ".." and anything holding '/' or '\' are refused; spaces, brackets and non-ASCII
// text pass.
TEST(DocumentPaths, OnlyPlainIdentifiersBecomePaths) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"2026_12_12_20_30_01_123", true}, {"Game (1)", true}, {"键盘", true},
      {"", false}, {".", false}, {"..", false}, {"../victim", false},
      {"a/b", false}, {"/etc/passwd", false}, {"a\\b", false},
  };
  // A real folder because deviceUserFolderIn creates what it returns.
  TempFolder temp;
  for (const Case& c : cases) {
    EXPECT_EQ(profileDocumentPath("/data/", c.name).empty(), !c.plain) << c.name;
    EXPECT_EQ(deviceUserFolderIn(temp.path(), c.name).empty(), !c.plain) << c.name;
  }
  EXPECT_EQ(profileDocumentPath("/data/keyboard/", "../../x"), "");
  // A base without a trailing '/' gets one before the file name.
  EXPECT_EQ(profileDocumentPath("/data/keyboard", "p1"), "/data/keyboard/p1.Json");
}

// The device folder sits two levels under the root and is created, with its parents, on each call,
// so a folder deleted while the program runs comes back on the next request.
TEST(DataFolders, DeviceFolderIsCreatedWithTheRootOnEveryRequest) {
  TempFolder temp;
  const std::string folder = deviceUserFolderIn(temp.path(), "keyboard");
  EXPECT_EQ(folder, temp.path() + "/TALMO RT510X keyboard/keyboard/");
  EXPECT_TRUE(fs::is_directory(folder));

  // Deleted while the program runs: the next request creates it again.
  fs::remove_all(temp.path() + "/TALMO RT510X keyboard");
  EXPECT_EQ(deviceUserFolderIn(temp.path(), "keyboard"), folder);
  EXPECT_TRUE(fs::is_directory(folder));

  for (const char* bad : {"", "..", "../mouse", "a/b"}) EXPECT_EQ(deviceUserFolderIn(temp.path(), bad), "") << bad;
}

// XDG_DATA_HOME is used only when it is an absolute path; otherwise the root falls back to
// HOME/.local/share, as in the XDG base directory rule.
TEST(DataFolders, UserRootFollowsXdgDataHomeOnlyWhenAbsolute) {
  TempFolder temp;
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copies are taken because the environment is shared by the whole process; the original values
  // are put back, or unset if they were unset.
  const std::string keepXdg = savedXdg ? savedXdg : "", keepHome = savedHome ? savedHome : "";

  ::setenv("XDG_DATA_HOME", (temp.path() + "/xdg").c_str(), 1);
  ::setenv("HOME", (temp.path() + "/home").c_str(), 1);
  EXPECT_EQ(userRootFolder(), temp.path() + "/xdg/TALMO RT510X keyboard/");
  ::setenv("XDG_DATA_HOME", "relative/share", 1);
  EXPECT_EQ(userRootFolder(), temp.path() + "/home/.local/share/TALMO RT510X keyboard/");
  EXPECT_EQ(deviceUserFolder("MousePad"), temp.path() + "/home/.local/share/TALMO RT510X keyboard/MousePad/");

  savedXdg ? ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  savedHome ? ::setenv("HOME", keepHome.c_str(), 1) : ::unsetenv("HOME");
}

TEST(DataFolders, DefaultProfileOfEachKindIsShipped) {
  const std::string data = std::string(ZARVIX_SOURCE_DIR) + "/data/DefaultData/";
  for (const char* kind : {"keyboard", "mouse", "MousePad", "HD"}) {
    const std::string path = defaultProfilePath(data, kind);
    EXPECT_EQ(path, data + kind + ".Json");
    EXPECT_TRUE(JsonFileStore().Load(path).isObject()) << path;
  }
  // An empty data folder or a kind that is not plain gives an empty path.
  EXPECT_EQ(defaultProfilePath("", "keyboard"), "");
  EXPECT_EQ(defaultProfilePath(data, "../x"), "");
}

// Section names match whatever their case: "[skinimage]" is found as SKINIMAGE, flags is rewritten
// in place as FLAGS=1, IMAGE goes at the end of its section, and comments, blank lines, other
// sections and unknown keys stay.
TEST(SkinSettingsIni, WritesBothKeysAndKeepsTheRestOfTheFile) {
  TempFolder temp;
  const std::string root = temp.path() + "/";
  const std::string path = root + "main.ini";
  writeFile(path, "; user notes\n[Other]\nA=1\n\n[skinimage]\nflags=0\nExtra=keep\n");

  ASSERT_TRUE(writeCustomSkinImage(root, "skin/sea.png"));
  EXPECT_EQ(readFile(path), "; user notes\n[Other]\nA=1\n\n[skinimage]\nFLAGS=1\nExtra=keep\nIMAGE=skin/sea.png\n");

  ASSERT_TRUE(writeDefaultSkinImage(root));
  EXPECT_EQ(readIniValue(path, "SKINIMAGE", "FLAGS"), "0");
  EXPECT_EQ(readIniValue(path, "SKINIMAGE", "IMAGE"), "common/background.png");
  EXPECT_EQ(readIniValue(path, "Other", "A"), "1");
  // A key is looked up only in the given section, even when another section holds it.
  EXPECT_EQ(readIniValue(path, "Other", "IMAGE"), std::nullopt);
}

// writeIniValue creates a missing file, and refuses a line break in the value, ']' in the section,
// '=' in the key or an empty section, leaving the file byte for byte as it was.
TEST(SkinSettingsIni, CreatesTheFileAndRefusesValuesThatWouldBreakIt) {
  TempFolder temp;
  const std::string path = temp.file("main.ini");
  ASSERT_TRUE(writeIniValue(path, "SKINIMAGE", "IMAGE", "a.png"));
  EXPECT_EQ(readFile(path), "[SKINIMAGE]\nIMAGE=a.png\n");

  EXPECT_FALSE(writeIniValue(path, "SKINIMAGE", "IMAGE", "x\n[EVIL]\nA=1"));
  EXPECT_FALSE(writeIniValue(path, "SKIN]IMAGE", "IMAGE", "x"));
  EXPECT_FALSE(writeIniValue(path, "SKINIMAGE", "A=B", "x"));
  EXPECT_FALSE(writeIniValue(path, "", "IMAGE", "x"));
  EXPECT_EQ(readFile(path), "[SKINIMAGE]\nIMAGE=a.png\n");

  // A missing root folder is not created for the file.
  EXPECT_FALSE(writeCustomSkinImage(temp.path() + "/missing/", "a.png"));
}

// visible defaults to true when absent, an entry that is not an object gives an empty name, and a
// member that is not an array gives no lists.
TEST(DefaultLightNames, ReadsBothListsAndLeavesAbsentOnesEmpty) {
  const Json::Value document = testing::parse(R"({
    "DefaultLightName": [
      [ {"LightName": "Wave", "visible": true, "value": 3}, {"LightName": "Off", "visible": false, "value": 0},
        {"LightName": "Bare"}, 7 ],
      []
    ],
    "AreaLightName": [ [ {"LightName": "Left"}, {"LightName": "Right"} ] ]
  })");
  const DefaultLightNames names = readDefaultLightNames(document);
  ASSERT_EQ(names.effects.size(), 2u);
  ASSERT_EQ(names.effects[0].size(), 4u);
  EXPECT_EQ(names.effects[0][0].name, "Wave");
  EXPECT_EQ(names.effects[0][0].value, 3);
  EXPECT_TRUE(names.effects[0][0].visible);
  EXPECT_FALSE(names.effects[0][1].visible);
  EXPECT_TRUE(names.effects[0][2].visible);
  EXPECT_EQ(names.effects[0][3].name, "");
  EXPECT_TRUE(names.effects[1].empty());
  ASSERT_EQ(names.areas.size(), 1u);
  EXPECT_EQ(names.areas[0], (std::vector<std::string>{"Left", "Right"}));

  const DefaultLightNames none = readDefaultLightNames(testing::parse(R"({"DefaultLightName": 5})"));
  EXPECT_TRUE(none.effects.empty());
  EXPECT_TRUE(none.areas.empty());

  TempFolder temp;
  // With no default_light.json in the folder, both lists are empty.
  EXPECT_TRUE(loadDefaultLightNames(temp.path()).effects.empty());
  writeFile(temp.file("default_light.json"), R"({"AreaLightName": [[{"LightName": "Top"}]]})");
  EXPECT_EQ(loadDefaultLightNames(temp.path()).areas.at(0).at(0), "Top");
}

}  // namespace
}  // namespace zarvix::profile
