/*
 * Tests reading and writing the profile list document, the naming of new, copied and imported
 * profiles, and the checks, completion and naming applied to an imported profile file. Each test
 * builds JSON with parse, passes it to a free function and compares the result. listOf supplies
 * lists in which only the names matter: every entry gets its own id.
 */
#include "profile/profile_import.h"
#include "profile/profile_list.h"

#include "profile/profile_test_support.h"

#include <gtest/gtest.h>

namespace zarvix::profile {
namespace {

using testing::parse;

// Builds a list whose ids are "id0", "id1", … in order, so no two entries share an id and the
// naming tests depend only on the names given.
ProfileList listOf(std::initializer_list<const char*> names) {
  ProfileList list;
  int n = 0;
  for (const char* name : names) list.entries.push_back({name, "id" + std::to_string(n++)});
  return list;
}

TEST(ProfileListDocument, ReadsWhatCanBeUsedAndWritesTheFixedLinkKeys) {
  // Mixes one usable entry with entries that must be dropped: an id shaped like a path, an id
  // already taken by an earlier entry, a bare string, and an entry without an id. The one with a
  // numeric name is kept.
  const Json::Value document = parse(R"({
    "profilelist": [
      {"profilename": "Work", "profileUUID": "a"},
      {"profilename": "Evil", "profileUUID": "../../etc/passwd"},
      {"profilename": "Twin", "profileUUID": "a"},
      "not an entry",
      {"profilename": 5, "profileUUID": "b"},
      {"profilename": "NoId"}
    ],
    "profileselect": 1
  })");
  const auto list = parseProfileList(document);
  ASSERT_TRUE(list);
  // The numeric name reads as an empty name and keeps its id "b". The later "Twin" entry loses to
  // "Work", which came first with id "a".
  EXPECT_EQ(list->entries, (std::vector<ProfileEntry>{{"Work", "a"}, {"", "b"}}));
  EXPECT_EQ(list->select, 1);

  // Every written entry carries profileislink 0 and an empty profilelinkmame (spelled as in the
  // code), whatever was read, and reading the written document back gives the same entries.
  const Json::Value written = profileListDocument(*list);
  EXPECT_EQ(written["profilelist"][1]["profileislink"], 0);
  EXPECT_EQ(written["profilelist"][1]["profilelinkmame"], "");
  EXPECT_EQ(written["profileselect"], 1);
  EXPECT_EQ(parseProfileList(written)->entries, list->entries);
}

TEST(ProfileListDocument, SelectionOutsideTheListReadsAsTheFirstEntry) {
  // With two entries, 2 and -1 fall outside the range, and the others are a string, a number too
  // large for an int, null, an object and an array; each must read as index 0.
  for (const char* select : {"2", "-1", "\"1\"", "99999999999", "null", "{}", "[1]"}) {
    const auto list = parseProfileList(parse(std::string(R"({"profilelist": [{"profileUUID": "a"}, {"profileUUID": "b"}], "profileselect": )") +
                                             select + "}"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->select, 0) << select;
  }
}

TEST(ProfileListDocument, OtherDocumentsAreNoList) {
  // A top-level array or number, a profilelist that is an object, and a document without
  // profilelist all give no list, as does a null value.
  for (const char* text : {"[]", "5", R"({"profilelist": {}})", R"({"other": []})"})
    EXPECT_FALSE(parseProfileList(parse(text))) << text;
  EXPECT_FALSE(parseProfileList(Json::Value()));
}

TEST(ProfileNames, NewNamesTakeTheFirstFreeNumber) {
  // Numbering starts at 1 and takes the lowest number no name uses, compared without case: in the
  // last call, "PROFILE1" occupies 1, so the result is profile2 even though profile3 exists.
  EXPECT_EQ(newProfileName(listOf({}), asciiNameEquals), "profile1");
  EXPECT_EQ(newProfileName(listOf({"profile1", "profile2"}), asciiNameEquals), "profile3");
  EXPECT_EQ(newProfileName(listOf({"PROFILE1", "profile3"}), asciiNameEquals), "profile2");
}

TEST(ProfileNames, CopyAndImportSuffixesAccumulate) {
  struct Case {
    std::initializer_list<const char*> names;
    const char* base;
    std::string copy;
    std::string import;
  };
  // A copy always appends " copy", and appends it again while the name is taken. An import keeps a
  // free name unchanged, as with "C". Otherwise it appends "(n)" to the previous candidate:
  // "Game(1)" clashes with "game(1)", so "(2)" is added to give "Game(1)(2)".
  const Case cases[] = {
      {{"A"}, "A", "A copy", "A(1)"},
      {{"A", "A copy"}, "A", "A copy copy", "A(1)"},
      {{"Game", "game(1)"}, "Game", "Game copy", "Game(1)(2)"},
      {{"B"}, "C", "C copy", "C"},
  };
  for (const Case& c : cases) {
    const ProfileList list = listOf(c.names);
    EXPECT_EQ(copyProfileName(list, c.base, asciiNameEquals), c.copy) << c.base;
    EXPECT_EQ(importProfileName(list, c.base, asciiNameEquals), c.import) << c.base;
  }
}

TEST(ProfileNames, CaseIsIgnoredForAsciiLettersOnlyByDefault) {
  // Only ASCII letters fold; a trailing space still makes names differ, and identical multibyte
  // text matches byte for byte.
  EXPECT_TRUE(asciiNameEquals("Profile1", "pROFILE1"));
  EXPECT_FALSE(asciiNameEquals("profile1", "profile1 "));
  EXPECT_TRUE(asciiNameEquals("键盘", "键盘"));
  EXPECT_FALSE(asciiNameEquals("\xC3\x84", "\xC3\xA4"));  // Ä and ä: needs the window's Unicode compare
  // A blank name is empty or made only of spaces and tabs; any other character makes it non-blank.
  EXPECT_TRUE(isBlankName(" \t "));
  EXPECT_TRUE(isBlankName(""));
  EXPECT_FALSE(isBlankName(" a "));
}

TEST(ImportedProfile, OnlyProfilesWithRecordsOfTheSameKindAreAccepted) {
  // The keyboard kind owns KeyList and CustomLightMode, because neither of the other two kinds has
  // them. LightInfo and LightList are common to all three kinds, and DPIStages belongs to the
  // third kind only.
  const Json::Value keyboardDefault =
      parse(R"({"Device": [{"LightInfo": {}, "LightList": [], "KeyList": [], "CustomLightMode": {}}]})");
  const std::vector<Json::Value> others = {parse(R"({"Device": [{"LightInfo": {}, "LightList": []}]})"),
                                           parse(R"({"Device": [{"LightInfo": {}, "LightList": [], "DPIStages": {}}]})")};
  struct Case {
    const char* text;
    ImportCheck expected;
  };
  // A profile is accepted if it holds at least one record that only its own kind has. It is
  // NoSettings if its first Device entry is empty, and OtherDevice if it has only shared records
  // or has another kind's record. It is NotAProfile when the name or id is missing or not a
  // string, or when Device is not a non-empty array whose first element is an object.
  const Case cases[] = {
      {R"({"profilename": "x", "profileUUID": "y", "Device": [{"LightInfo": {}, "KeyList": []}]})", ImportCheck::Accepted},
      {R"({"profilename": "x", "profileUUID": "y", "Device": [{"CustomLightMode": {}}]})", ImportCheck::Accepted},
      {R"({"profilename": "x", "profileUUID": "y", "Device": [{}]})", ImportCheck::NoSettings},
      // Only the lighting that every kind has: a mouse pad's profile.
      {R"({"profilename": "x", "profileUUID": "y", "Device": [{"LightInfo": {}, "LightList": []}]})", ImportCheck::OtherDevice},
      {R"({"profilename": "x", "profileUUID": "y", "Device": [{"LightInfo": {}, "DPIStages": {}}]})", ImportCheck::OtherDevice},
      {R"({"profileUUID": "y", "Device": [{}]})", ImportCheck::NotAProfile},
      {R"({"profilename": "x", "Device": [{}]})", ImportCheck::NotAProfile},
      {R"({"profilename": "x", "profileUUID": 7, "Device": [{}]})", ImportCheck::NotAProfile},
      {R"({"profilename": "x", "profileUUID": "y"})", ImportCheck::NotAProfile},
      {R"({"profilename": "x", "profileUUID": "y", "Device": []})", ImportCheck::NotAProfile},
      {R"({"profilename": "x", "profileUUID": "y", "Device": [5]})", ImportCheck::NotAProfile},
      {R"({"profilename": "x", "profileUUID": "y", "Device": {"0": {}}})", ImportCheck::NotAProfile},
      {R"({"MacroList": []})", ImportCheck::NotAProfile},
      {R"([1, 2])", ImportCheck::NotAProfile},
  };
  for (const Case& c : cases)
    EXPECT_EQ(checkImportedProfile(parse(c.text), keyboardDefault, others), c.expected) << c.text;
  // A kind with no record of its own takes any of its records.
  const Json::Value padDefault = others[0];
  const std::vector<Json::Value> padOthers = {keyboardDefault, others[1]};
  EXPECT_EQ(checkImportedProfile(parse(cases[3].text), padDefault, padOthers), ImportCheck::Accepted);
  EXPECT_EQ(checkImportedProfile(parse(cases[0].text), padDefault, padOthers), ImportCheck::OtherDevice);
  // Without defaults to compare with, any profile document with settings will do.
  EXPECT_EQ(checkImportedProfile(parse(cases[4].text), Json::Value()), ImportCheck::Accepted);
}

TEST(ImportedProfile, MissingRecordsComeFromTheKindDefaultAndPresentOnesStay) {
  // Only the first Device entry is completed: AudioLightInfo is copied from the default, LightInfo
  // and the empty KeyList keep their imported values, and the second entry stays as it is.
  const Json::Value kindDefault = parse(R"({"Device": [{"LightInfo": {"Light": 4}, "KeyList": [1], "AudioLightInfo": {"AudioMode": 2}}]})");
  Json::Value document = parse(R"({"profilename": "x", "profileUUID": "y", "Device": [{"LightInfo": {"Light": 1}, "KeyList": []}, {"Second": 1}]})");
  completeImportedProfile(document, kindDefault);
  EXPECT_EQ(document["Device"], parse(R"([{"LightInfo": {"Light": 1}, "KeyList": [], "AudioLightInfo": {"AudioMode": 2}}, {"Second": 1}])"));
}

TEST(ImportedProfile, NameComesFromTheFileNameOnly) {
  // Only the folder is removed and a final ".json" extension in any letter case. A name that would
  // be empty stays ".json", and a dot in a folder name is not read as an extension.
  EXPECT_EQ(importBaseName("/home/u/Game.json"), "Game");
  EXPECT_EQ(importBaseName("/home/u/my.game.JSON"), "my.game");
  EXPECT_EQ(importBaseName("Game"), "Game");
  EXPECT_EQ(importBaseName("/home/u/.json"), ".json");
  EXPECT_EQ(importBaseName("/a.b/c"), "c");
}

}  // namespace
}  // namespace zarvix::profile
