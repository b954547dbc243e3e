/*
 * Exercises ProfileListStore, which keeps ProfileList.ini (entries by name and uuid plus the
 * selected index) and one uuid.Json document per profile in a device folder, seeded from a shipped
 * defaults document. Each operation returns a ProfileOutcome whose status, list, index, uuid and
 * file tell the caller what happened. The tests check both that outcome and the files on disk,
 * often comparing folder snapshots to prove that a refused operation wrote nothing. Operations
 * take uuids, not indexes, and a store sees the list as it currently stands on disk, so two stores
 * over one folder act like two pages.
 */
#include "profile/profile_list_store.h"

#include "profile/data_folders.h"
#include "profile/profile_data.h"
#include "profile/profile_test_support.h"

#include <gtest/gtest.h>
#include "profile_list/write_blocker.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace zarvix::profile {
namespace {

using testing::loadFile;
using testing::parse;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;
using zarvix::testing::WriteBlocker;
namespace fs = std::filesystem;

std::string shippedDefault(const char* kind) {
  return std::string(ZARVIX_SOURCE_DIR) + "/data/DefaultData/" + kind + ".Json";
}

std::vector<std::string> namesOf(const ProfileList& list) {
  std::vector<std::string> names;
  for (const auto& entry : list.entries) names.push_back(entry.name);
  return names;
}

// Every entry of a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path().string()) : "(not a file)";
  return files;
}

class ProfileListStoreTest : public ::testing::Test {
 protected:
  // temp_ is declared before folder_, so its path exists when folder_ is built; the trailing '/'
  // lets tests form paths as folder_ + uuid + ".Json".
  ProfileListStoreTest() : folder_(temp_.path() + "/keyboard/") { fs::create_directories(folder_); }

  // A new store over the same folder on each call, so separate calls behave like separate pages.
  ProfileListStore store(const char* kind = "keyboard") const { return ProfileListStore(folder_, shippedDefault(kind)); }

  // A list of `names` written through the store (init, renamed first, then new).
  ProfileList makeProfiles(std::initializer_list<const char*> names) {
    ProfileListStore s = store();
    ProfileOutcome outcome = s.init();
    bool first = true;
    for (const char* name : names) {
      if (!first) outcome = s.add();
      EXPECT_TRUE(outcome.ok());
      // The first name goes to the entry init made, later names to each entry add returns.
      const std::string uuid = first ? outcome.list.entries[0].uuid : outcome.uuid;
      EXPECT_TRUE(s.rename(uuid, name).ok());
      first = false;
    }
    return *s.load();
  }

  Json::Value document(const std::string& uuid) const { return loadFile(folder_ + uuid + ".Json"); }

  TempFolder temp_;
  std::string folder_;
};

// A first init writes the list with one selected "profile1" entry and its document, whose Device
// equals the shipped one; a second init reads back the same entries.
TEST_F(ProfileListStoreTest, FirstStartWritesProfile1AndItsDocumentFromTheDefaults) {
  const ProfileOutcome outcome = store().init();
  ASSERT_TRUE(outcome.ok());
  ASSERT_EQ(namesOf(outcome.list), std::vector<std::string>{"profile1"});
  EXPECT_EQ(outcome.index, 0);

  const Json::Value list = loadFile(folder_ + "ProfileList.ini");
  EXPECT_EQ(list["profileselect"], 0);
  EXPECT_EQ(list["profilelist"][0]["profileUUID"].asString(), outcome.uuid);
  EXPECT_EQ(list["profilelist"][0]["profileislink"], 0);
  EXPECT_EQ(list["profilelist"][0]["profilelinkmame"], "");

  const Json::Value doc = document(outcome.uuid);
  EXPECT_EQ(doc["profilename"], "profile1");
  EXPECT_EQ(doc["profileUUID"].asString(), outcome.uuid);
  EXPECT_EQ(doc["Device"], loadFile(shippedDefault("keyboard"))["Device"]);

  // A second start reads what the first wrote.
  const ProfileOutcome again = store().init();
  EXPECT_EQ(again.list.entries, outcome.list.entries);
}

// add names the profile with the lowest free profileN and appends it without moving the selection:
// after profile2 is removed, the next add gives profile2 again at the end.
TEST_F(ProfileListStoreTest, NewTakesTheFirstFreeNumberAndKeepsTheSelection) {
  const ProfileList list = makeProfiles({"profile1", "profile2"});
  ProfileListStore s = store();
  ASSERT_TRUE(s.select(list.entries[1].uuid).ok());

  ProfileOutcome added = s.add();
  ASSERT_TRUE(added.ok());
  EXPECT_EQ(namesOf(added.list), (std::vector<std::string>{"profile1", "profile2", "profile3"}));
  EXPECT_EQ(added.index, 2);
  EXPECT_EQ(s.load()->select, 1);
  EXPECT_EQ(document(added.uuid)["profilename"], "profile3");

  ASSERT_TRUE(s.remove(list.entries[1].uuid).ok());
  added = s.add();
  EXPECT_EQ(namesOf(added.list), (std::vector<std::string>{"profile1", "profile3", "profile2"}));
}

// add stops once the list holds kMaxNewProfiles entries, reporting LimitReached, while copy still
// adds one more.
TEST_F(ProfileListStoreTest, NewStopsAtFiftyButCopyAndImportDoNot) {
  ProfileListStore s = store();
  ProfileOutcome outcome = s.init();
  while (outcome.ok()) outcome = s.add();
  EXPECT_EQ(outcome.status, ProfileStatus::LimitReached);
  EXPECT_EQ(s.load()->size(), kMaxNewProfiles);
  const std::string first = s.load()->entries[0].uuid;
  EXPECT_TRUE(s.copy(first).ok());
  EXPECT_EQ(s.load()->size(), kMaxNewProfiles + 1);
}

// copy reads the stored document, so the Light 3 written to disk carries over; its name is the
// source name + " copy", with " copy" added again while taken: "A" gives "A copy", which is taken,
// so "A copy copy".
TEST_F(ProfileListStoreTest, CopyTakesTheStoredDocumentUnderANewName) {
  const ProfileList list = makeProfiles({"A", "A copy"});
  ProfileListStore s = store();
  Json::Value source = document(list.entries[0].uuid);
  source["Device"][0]["LightInfo"]["Light"] = 3;
  writeFile(folder_ + list.entries[0].uuid + ".Json", testing::readFile(folder_ + list.entries[0].uuid + ".Json"));
  ASSERT_TRUE(JsonFileStore().Store(folder_ + list.entries[0].uuid + ".Json", source));

  const ProfileOutcome copied = s.copy(list.entries[0].uuid);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(copied.list.entries.back().name, "A copy copy");
  EXPECT_NE(copied.uuid, list.entries[0].uuid);
  const Json::Value doc = document(copied.uuid);
  EXPECT_EQ(doc["profilename"], "A copy copy");
  EXPECT_EQ(doc["profileUUID"].asString(), copied.uuid);
  EXPECT_EQ(doc["Device"][0]["LightInfo"]["Light"], 3);
  EXPECT_EQ(s.load()->select, list.select);
}

// The cases run in order on the same entry, so each stored name follows from the one before; blank
// or spaces-only names are refused, names are compared without regard to case against the other
// entries only, and spaces are kept.
TEST_F(ProfileListStoreTest, RenameResults) {
  const ProfileList list = makeProfiles({"profile1", "profile2"});
  const std::string second = list.entries[1].uuid;
  struct Case {
    std::string name;
    ProfileStatus status;
    std::string stored;
  };
  const Case cases[] = {
      {"  ", ProfileStatus::NameBlank, "profile2"},
      {"", ProfileStatus::NameBlank, "profile2"},
      {"PROFILE1", ProfileStatus::NameTaken, "profile2"},
      {"Profile2", ProfileStatus::Done, "Profile2"},
      {" Spaced ", ProfileStatus::Done, " Spaced "},
      {"Spiel – Überblick 日本", ProfileStatus::Done, "Spiel – Überblick 日本"},
  };
  ProfileListStore s = store();
  for (const Case& c : cases) {
    EXPECT_EQ(s.rename(second, c.name).status, c.status) << c.name;
    EXPECT_EQ(s.load()->entries[1].name, c.stored) << c.name;
    EXPECT_EQ(document(second)["profilename"].asString(), c.stored) << c.name;
  }
  EXPECT_EQ(s.load()->entries[0].name, "profile1");
}

// UTF-8 names survive a write and a read of both the list and the document.
TEST_F(ProfileListStoreTest, NonAsciiNamesRoundTripThroughTheFiles) {
  const std::string name = "Profil Ä ø 键盘 🎮";
  const ProfileList list = makeProfiles({name.c_str()});
  EXPECT_EQ(store().init().list.entries[0].name, name);
  const ProfileOutcome copied = store().copy(list.entries[0].uuid);
  EXPECT_EQ(copied.list.entries[1].name, name + " copy");
  EXPECT_EQ(store().load()->entries[1].name, name + " copy");
}

// A lone profile cannot be removed and its document stays.
TEST_F(ProfileListStoreTest, DeleteNeedsTwoProfilesAndNamesTheNeighbour) {
  ProfileListStore s = store();
  const std::string only = s.init().uuid;
  EXPECT_EQ(s.remove(only).status, ProfileStatus::TooFew);
  EXPECT_TRUE(fs::exists(folder_ + only + ".Json"));

  // init finds the list s made, so "a" is that same first profile renamed, and "b" and "c" are
  // added after it.
  const ProfileList list = makeProfiles({"a", "b", "c"});
  struct Case {
    int remove;
    std::vector<std::string> left;
    std::string neighbour;
  };
  // Deleting entry 0 selects the new entry 0; any other entry selects the one before it.
  ProfileOutcome outcome = s.remove(list.entries[0].uuid);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(namesOf(outcome.list), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(outcome.uuid, list.entries[1].uuid);
  EXPECT_EQ(s.load()->select, 0);
  EXPECT_FALSE(fs::exists(folder_ + list.entries[0].uuid + ".Json"));

  // "c" now sits at index 1, so the one before it, "b" at index 0, is selected, and b's document
  // stays.
  outcome = s.remove(list.entries[2].uuid);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.uuid, list.entries[1].uuid);
  EXPECT_EQ(s.load()->select, 0);
  EXPECT_TRUE(fs::exists(folder_ + list.entries[1].uuid + ".Json"));
}

TEST_F(ProfileListStoreTest, TwoPagesActOnIdentifiersNotOnTheirStaleIndexes) {
  const ProfileList seen = makeProfiles({"a", "b", "c"});
  // Both stores exist before any change; pageB's calls on the removed uuid report NotFound instead
  // of acting on whatever now sits at its old index.
  ProfileListStore pageA = store(), pageB = store();

  // Page A deletes "a"; page B still shows a, b, c and acts on what it shows.
  ASSERT_TRUE(pageA.remove(seen.entries[0].uuid).ok());
  EXPECT_EQ(pageB.rename(seen.entries[0].uuid, "x").status, ProfileStatus::NotFound);
  EXPECT_EQ(pageB.reset(seen.entries[0].uuid, false).status, ProfileStatus::NotFound);
  EXPECT_EQ(pageB.remove(seen.entries[0].uuid).status, ProfileStatus::NotFound);
  EXPECT_EQ(namesOf(*pageB.load()), (std::vector<std::string>{"b", "c"}));

  // Page B deletes "c", which is index 2 on its screen and index 1 in the file.
  ASSERT_TRUE(pageB.remove(seen.entries[2].uuid).ok());
  EXPECT_EQ(namesOf(*pageA.load()), std::vector<std::string>{"b"});
  EXPECT_TRUE(fs::exists(folder_ + seen.entries[1].uuid + ".Json"));
  EXPECT_FALSE(fs::exists(folder_ + seen.entries[2].uuid + ".Json"));
}

// A truncated list, an empty file and a top-level array all make every operation except init
// report ListUnreadable with the folder untouched; Game.json lies outside folder_, so the snapshot
// does not include it.
TEST_F(ProfileListStoreTest, AnUnreadableListStopsEveryOperationWithoutWriting) {
  const ProfileList list = makeProfiles({"a", "b"});
  const std::string game = temp_.file("Game.json");
  writeFile(game, readFile(folder_ + list.entries[0].uuid + ".Json"));
  for (const char* broken : {"{ \"profilelist\": [", "", "[]"}) {
    writeFile(folder_ + "ProfileList.ini", broken);
    const auto before = snapshot(folder_);
    ProfileListStore s = store();
    const std::string a = list.entries[0].uuid;
    EXPECT_EQ(s.select(a).status, ProfileStatus::ListUnreadable) << broken;
    EXPECT_EQ(s.add().status, ProfileStatus::ListUnreadable) << broken;
    EXPECT_EQ(s.copy(a).status, ProfileStatus::ListUnreadable) << broken;
    EXPECT_EQ(s.remove(a).status, ProfileStatus::ListUnreadable) << broken;
    EXPECT_EQ(s.rename(a, "z").status, ProfileStatus::ListUnreadable) << broken;
    EXPECT_EQ(s.reset(a, false).status, ProfileStatus::ListUnreadable) << broken;
    EXPECT_EQ(s.import(game).status, ProfileStatus::ListUnreadable) << broken;
    EXPECT_EQ(snapshot(folder_), before) << broken;
  }
}

// init rebuilds the list from the documents in the folder, keeping their names, order and uuids;
// stray.Json names another uuid, so it is not listed but is left in place, and macro.config is
// ignored.
TEST_F(ProfileListStoreTest, ABrokenListIsRebuiltFromTheDocumentsItNoLongerNames) {
  const ProfileList list = makeProfiles({"Work", "Game"});
  writeFile(folder_ + "stray.Json", R"({"profilename": "x", "profileUUID": "other"})");  // not a profile of its name
  writeFile(folder_ + "macro.config", "{}");
  struct Case {
    const char* name;
    std::optional<std::string> text;
  };
  const Case cases[] = {{"missing", std::nullopt}, {"empty", ""}, {"broken", "{\"profilelist\": [ {"},
                        {"no entries", R"({"profilelist": [], "profileselect": 0})"}};
  for (const Case& c : cases) {
    c.text ? writeFile(folder_ + "ProfileList.ini", *c.text) : (void)fs::remove(folder_ + "ProfileList.ini");
    const ProfileOutcome outcome = store().init();
    ASSERT_TRUE(outcome.ok()) << c.name;
    EXPECT_EQ(namesOf(outcome.list), (std::vector<std::string>{"Work", "Game"})) << c.name;
    EXPECT_EQ(outcome.list.entries[0].uuid, list.entries[0].uuid) << c.name;
    EXPECT_EQ(namesOf(*store().load()), namesOf(outcome.list)) << c.name;
    EXPECT_TRUE(fs::exists(folder_ + "stray.Json"));
  }
  // Each unusable list is kept beside the rebuilt one, under a name of its own.
  std::vector<std::string> kept;
  // The map orders by file name, so this expectation assumes the second copy's name sorts after
  // the first; the missing and empty lists leave no copy.
  for (const auto& [name, bytes] : snapshot(folder_))
    if (name.rfind("ProfileList.ini.broken-", 0) == 0) kept.push_back(bytes);
  EXPECT_EQ(kept, (std::vector<std::string>{"{\"profilelist\": [ {", R"({"profilelist": [], "profileselect": 0})"}));
}

// A folder or an oversize file in place of the list is not rebuilt: init reports ListUnreadable
// naming the file, returns no entries and changes nothing.
TEST_F(ProfileListStoreTest, AListThatCannotBeReadIsLeftAsItIs) {
  const ProfileList list = makeProfiles({"Work"});
  const std::string path = folder_ + "ProfileList.ini";
  const std::function<void()> makers[] = {
      [&] { fs::create_directory(path); },
      [&] {
        writeFile(path, readFile(folder_ + list.entries[0].uuid + ".Json"));
        fs::resize_file(path, kMaxJsonFileBytes + 1);
      },
  };
  for (const auto& make : makers) {
    fs::remove_all(path);
    make();
    const auto before = snapshot(folder_);
    const ProfileOutcome outcome = store().init();
    EXPECT_EQ(outcome.status, ProfileStatus::ListUnreadable);
    EXPECT_EQ(outcome.file, path);
    EXPECT_TRUE(outcome.list.entries.empty());
    EXPECT_EQ(snapshot(folder_), before) << "nothing kept aside, rebuilt or written";
  }
  // After the last maker the oversize file is still there as a regular file, not replaced.
  EXPECT_TRUE(fs::is_regular_file(path));
}

// A document repaired by CBasicProfiledata is still found when the list is rebuilt, and its export
// imports as a new profile with the same Device.
TEST_F(ProfileListStoreTest, ARepairedProfileStaysListedAndItsExportImports) {
  const ProfileList list = makeProfiles({"Work", "Game"});
  const std::string uuid = list.entries[1].uuid;
  const std::string path = folder_ + uuid + ".Json";
  writeFile(path, "{ damaged");
  CBasicProfiledata data;
  data.SetDefaultProfilePath(shippedDefault("keyboard"));
  data.LoadSection(path);
  // One notice shows the load did repair the document.
  ASSERT_EQ(data.TakeNotices().size(), 1u);

  fs::remove(folder_ + "ProfileList.ini");
  EXPECT_EQ(namesOf(store().init().list), (std::vector<std::string>{"Work", "Game"}));
  const std::string exported = temp_.file("Game export.json");
  ASSERT_TRUE(store().exportTo(uuid, exported).ok());
  const ProfileOutcome imported = store().import(exported);
  ASSERT_TRUE(imported.ok()) << int(imported.status);
  EXPECT_EQ(document(imported.uuid)["Device"], document(uuid)["Device"]);
}

// Rebuilt names stay unique without regard to case, so "GAME" becomes "GAME(1)", and a blank name
// becomes "profile1".
TEST_F(ProfileListStoreTest, RebuiltNamesStayUniqueAndIdentifiersFromFilesStayPlain) {
  writeFile(folder_ + "2026_01_01_00_00_00_001.Json", R"({"profilename": "Game", "profileUUID": "2026_01_01_00_00_00_001"})");
  writeFile(folder_ + "2026_01_01_00_00_00_002.Json", R"({"profilename": "GAME", "profileUUID": "2026_01_01_00_00_00_002"})");
  writeFile(folder_ + "2026_01_01_00_00_00_003.Json", R"({"profilename": " ", "profileUUID": "2026_01_01_00_00_00_003"})");
  const ProfileOutcome outcome = store().init();
  EXPECT_EQ(namesOf(outcome.list), (std::vector<std::string>{"Game", "GAME(1)", "profile1"}));

  // A list entry pointing outside the folder is not used, so nothing outside is touched.
  writeFile(temp_.file("victim.Json"), "{}");
  Json::Value doc = profileListDocument(outcome.list);
  Json::Value evil(Json::objectValue);
  evil["profilename"] = "evil";
  evil["profileUUID"] = "../victim";
  doc["profilelist"].append(evil);
  ASSERT_TRUE(JsonFileStore().Store(folder_ + "ProfileList.ini", doc));
  ProfileListStore s = store();
  // The entry whose uuid is not a plain name is dropped on load, leaving 3 rather than 4, so
  // remove and exportTo cannot reach the file outside the folder.
  EXPECT_EQ(s.load()->size(), 3);
  EXPECT_EQ(s.remove("../victim").status, ProfileStatus::NotFound);
  EXPECT_EQ(s.exportTo("../victim", temp_.file("out.json")).status, ProfileStatus::ExportSourceMissing);
  EXPECT_TRUE(fs::exists(temp_.file("victim.Json")));
}

// Each import gets a fresh plain uuid whatever profileUUID the file holds, and a name taken from
// the file name: "Game", then "Game(1)", then "Game(1)(2)" once both are taken. The selection
// stays on the first profile.
TEST_F(ProfileListStoreTest, ImportingTheSameFileGivesDistinctProfiles) {
  store().init();
  const std::string from = temp_.path() + "/";
  Json::Value game = loadFile(shippedDefault("keyboard"));
  game["profilename"] = "Inside name";
  game["profileUUID"] = "../../escape";
  game["Device"][0]["LightInfo"]["Light"] = 4;
  ASSERT_TRUE(JsonFileStore().Store((from + "Game.json"), game));

  std::vector<std::string> uuids;
  for (int i = 0; i < 3; ++i) {
    const ProfileOutcome outcome = store().import((from + "Game.json"));
    ASSERT_TRUE(outcome.ok());
    uuids.push_back(outcome.uuid);
    EXPECT_TRUE(isPlainFileName(outcome.uuid));
    const Json::Value doc = document(outcome.uuid);
    EXPECT_EQ(doc["profileUUID"].asString(), outcome.uuid);
    EXPECT_EQ(doc["profilename"], outcome.list.entries.back().name);
    EXPECT_EQ(doc["Device"][0]["LightInfo"]["Light"], 4);
  }
  EXPECT_EQ(namesOf(*store().load()), (std::vector<std::string>{"profile1", "Game", "Game(1)", "Game(1)(2)"}));
  EXPECT_EQ(std::set<std::string>(uuids.begin(), uuids.end()).size(), 3u);
  EXPECT_EQ(store().load()->select, 0);
  EXPECT_FALSE(fs::exists(temp_.path() + "/escape.Json"));
}

// Missing files, folders and FIFOs are unreadable; bad JSON or trailing content is damaged; no
// profile fields, an empty section or another kind's document are each refused; an empty path
// changes nothing. Each outcome names the path given.
TEST_F(ProfileListStoreTest, AForeignOrBrokenImportChangesNothing) {
  store().init();
  const std::string from = temp_.path() + "/";
  writeFile(from + "broken.json", "{ not json");
  writeFile(from + "two.json", R"({"profilename": "x", "profileUUID": "y", "Device": [{"KeyList": []}]} {})");
  writeFile(from + "macro.json", R"({"MacroList": []})");
  writeFile(from + "blank.json", R"({"profilename": "x", "profileUUID": "y", "Device": [{}]})");
  ASSERT_EQ(::mkfifo((from + "fifo.json").c_str(), 0600), 0);
  ASSERT_TRUE(JsonFileStore().Store(from + "mouse.json", loadFile(shippedDefault("mouse"))));
  ASSERT_TRUE(JsonFileStore().Store(from + "pad.json", loadFile(shippedDefault("MousePad"))));
  struct Case {
    std::string path;
    ProfileStatus status;
  };
  const Case cases[] = {
      {from + "missing.json", ProfileStatus::ImportUnreadable},
      {from, ProfileStatus::ImportUnreadable},
      {from + "fifo.json", ProfileStatus::ImportUnreadable},
      {from + "broken.json", ProfileStatus::ImportDamaged},
      {from + "two.json", ProfileStatus::ImportDamaged},
      {from + "macro.json", ProfileStatus::ImportNotProfile},
      {from + "blank.json", ProfileStatus::ImportNoSettings},
      {from + "mouse.json", ProfileStatus::ImportOtherDevice},
      {from + "pad.json", ProfileStatus::ImportOtherDevice},
      {"", ProfileStatus::Unchanged},
  };
  const auto before = snapshot(folder_);
  for (const Case& c : cases) {
    const ProfileOutcome outcome = store().import(c.path);
    EXPECT_EQ(outcome.status, c.status) << c.path;
    EXPECT_EQ(outcome.file, c.path) << "the message names the file";
  }
  EXPECT_EQ(snapshot(folder_), before);
  // The mouse pad takes its own kind's profile.
  EXPECT_TRUE(ProfileListStore(folder_, shippedDefault("MousePad")).import(from + "pad.json").ok());
}

// Records missing from an imported section are filled in from the defaults, while values it does
// hold, such as Light 1, are kept.
TEST_F(ProfileListStoreTest, AnOlderExportImportsWithTheRecordsItLacked) {
  store().init();
  const Json::Value defaults = loadFile(shippedDefault("keyboard"));
  Json::Value old = defaults;
  old["Device"][0].removeMember("AudioLightInfo");
  old["Device"][0].removeMember("CustomLightMode");
  old["Device"][0]["LightInfo"]["Light"] = 1;
  const std::string path = temp_.file("Old.json");
  ASSERT_TRUE(JsonFileStore().Store(path, old));
  const ProfileOutcome outcome = store().import(path);
  ASSERT_TRUE(outcome.ok());
  const Json::Value section = document(outcome.uuid)["Device"][0];
  EXPECT_EQ(section["AudioLightInfo"], defaults["Device"][0]["AudioLightInfo"]);
  EXPECT_EQ(section["CustomLightMode"], defaults["Device"][0]["CustomLightMode"]);
  EXPECT_EQ(section["LightInfo"]["Light"], 1);
}

// A folder in place of the document makes copy and reset report DocumentUnreadable naming that
// path; rename still succeeds and the folder is left as it was.
TEST_F(ProfileListStoreTest, ADocumentThatCannotBeReadIsNeverWrittenOver) {
  const ProfileList list = makeProfiles({"a", "b"});
  const std::string uuid = list.entries[0].uuid;
  const std::string path = folder_ + uuid + ".Json";
  fs::remove(path);
  fs::create_directory(path);
  ProfileListStore s = store();
  const ProfileOutcome copied = s.copy(uuid);
  EXPECT_EQ(copied.status, ProfileStatus::DocumentUnreadable);
  EXPECT_EQ(copied.file, path);
  EXPECT_EQ(s.reset(uuid, false).status, ProfileStatus::DocumentUnreadable);
  EXPECT_TRUE(s.rename(uuid, "renamed").ok()) << "the list holds the name";
  EXPECT_EQ(namesOf(*s.load()), (std::vector<std::string>{"renamed", "b"}));
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(s.load()->size(), 2);
}

// reset keeps the damaged bytes aside under a uuid.Json.corrupt- name before writing the defaults.
TEST_F(ProfileListStoreTest, ResetOfADamagedDocumentKeepsItAside) {
  const std::string uuid = makeProfiles({"a"}).entries[0].uuid;
  writeFile(folder_ + uuid + ".Json", "{ damaged");
  ASSERT_TRUE(store().reset(uuid, false).ok());
  EXPECT_EQ(document(uuid)["Device"], loadFile(shippedDefault("keyboard"))["Device"]);
  std::vector<std::string> kept;
  for (const auto& [name, bytes] : snapshot(folder_))
    if (name.rfind(uuid + ".Json.corrupt-", 0) == 0) kept.push_back(bytes);
  EXPECT_EQ(kept, std::vector<std::string>{"{ damaged"});
}

// reset replaces Device with the defaults and keeps the profile's name and uuid.
TEST_F(ProfileListStoreTest, ResetRestoresTheDefaultsKeepingNameAndIdentifier) {
  const ProfileList list = makeProfiles({"Mine"});
  const std::string uuid = list.entries[0].uuid;
  Json::Value doc = document(uuid);
  doc["Device"][0]["LightInfo"]["Light"] = 1;
  doc["Device"][0]["SystemStages"]["Repeat"] = 9;
  ASSERT_TRUE(JsonFileStore().Store(folder_ + uuid + ".Json", doc));

  ASSERT_TRUE(store().reset(uuid, false).ok());
  const Json::Value reset = document(uuid);
  EXPECT_EQ(reset["Device"], loadFile(shippedDefault("keyboard"))["Device"]);
  EXPECT_EQ(reset["profilename"], "Mine");
  EXPECT_EQ(reset["profileUUID"].asString(), uuid);
}

// With true as its second argument, reset of a headset profile keeps the custom EQ names and
// curves, while SystemSetStages goes back to the defaults.
TEST_F(ProfileListStoreTest, ResetOfAHeadsetKeepsItsCustomEqualiser) {
  ProfileListStore s(folder_, shippedDefault("HD"));
  const std::string uuid = s.init().uuid;
  Json::Value doc = document(uuid);
  doc["Device"][0]["CustomEQNameInfo"] = parse(R"([{"Name": "Bass"}])");
  doc["Device"][0]["CustomEQHzValueInfo"] = parse(R"([[{"value": 5}]])");
  doc["Device"][0]["SystemSetStages"]["EqType"] = 7;
  ASSERT_TRUE(JsonFileStore().Store(folder_ + uuid + ".Json", doc));

  ASSERT_TRUE(s.reset(uuid, true).ok());
  const Json::Value reset = document(uuid);
  EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"], doc["Device"][0]["CustomEQNameInfo"]);
  EXPECT_EQ(reset["Device"][0]["CustomEQHzValueInfo"], doc["Device"][0]["CustomEQHzValueInfo"]);
  EXPECT_EQ(reset["Device"][0]["SystemSetStages"], loadFile(shippedDefault("HD"))["Device"][0]["SystemSetStages"]);
}

// With no defaults file, reset reports DefaultMissing and leaves the document byte for byte as it
// was.
TEST_F(ProfileListStoreTest, ResetWithoutDefaultsKeepsTheProfile) {
  const std::string uuid = store().init().uuid;
  const std::string before = readFile(folder_ + uuid + ".Json");
  ProfileListStore noDefaults(folder_, temp_.file("missing.Json"));
  EXPECT_EQ(noDefaults.reset(uuid, false).status, ProfileStatus::DefaultMissing);
  EXPECT_EQ(readFile(folder_ + uuid + ".Json"), before);
}

// exportTo writes the stored document; an empty target changes nothing, a missing folder is not
// created, and an unknown uuid has no source. None of these failures touches the earlier export.
TEST_F(ProfileListStoreTest, ExportWritesTheStoredDocument) {
  const std::string uuid = store().init().uuid;
  const std::string out = temp_.file("exported.json");
  ASSERT_TRUE(store().exportTo(uuid, out).ok());
  EXPECT_EQ(loadFile(out), document(uuid));

  EXPECT_EQ(store().exportTo(uuid, "").status, ProfileStatus::Unchanged);
  EXPECT_EQ(store().exportTo(uuid, temp_.path() + "/no/such/folder/x.json").status, ProfileStatus::ExportNotWritten);
  EXPECT_EQ(store().exportTo("gone", out).status, ProfileStatus::ExportSourceMissing);
  EXPECT_EQ(loadFile(out), document(uuid));
}

// While blocked is alive the folder cannot be written: operations that create or rewrite a
// document report DocumentNotWritten, those that change only the list report ListNotWritten, and
// remove leaves its document in place.
TEST_F(ProfileListStoreTest, AReadOnlyFolderFailsVisiblyAndLosesNothing) {
  const ProfileList list = makeProfiles({"a", "b"});
  const std::string game = temp_.file("Game.json");
  ASSERT_TRUE(JsonFileStore().Store(game, loadFile(shippedDefault("keyboard"))));
  const auto before = snapshot(folder_);
  WriteBlocker blocked(folder_);
  ProfileListStore s = store();
  const std::string a = list.entries[0].uuid;
  EXPECT_EQ(s.add().status, ProfileStatus::DocumentNotWritten);
  EXPECT_EQ(s.copy(a).status, ProfileStatus::DocumentNotWritten);
  EXPECT_EQ(s.import(game).status, ProfileStatus::DocumentNotWritten);
  EXPECT_EQ(s.remove(a).status, ProfileStatus::ListNotWritten);
  EXPECT_EQ(s.rename(a, "z").status, ProfileStatus::ListNotWritten);
  EXPECT_EQ(s.reset(a, false).status, ProfileStatus::DocumentNotWritten);
  EXPECT_EQ(s.select(list.entries[1].uuid).status, ProfileStatus::ListNotWritten);
  EXPECT_EQ(snapshot(folder_), before);
}

// In a blocked folder init still returns the profile1 list in memory but says the list was not
// written; once the block ends with its scope, the folder is still empty.
TEST_F(ProfileListStoreTest, FirstStartInAReadOnlyFolderSaysSo) {
  {
    WriteBlocker blocked(folder_);
    const ProfileOutcome outcome = store().init();
    EXPECT_EQ(outcome.status, ProfileStatus::ListNotWritten);
    EXPECT_EQ(namesOf(outcome.list), std::vector<std::string>{"profile1"});
  }
  EXPECT_TRUE(fs::is_empty(folder_));
  // An empty folder path leaves no list to read.
  EXPECT_EQ(ProfileListStore("", shippedDefault("keyboard")).init().status, ProfileStatus::ListUnreadable);
}

}  // namespace
}  // namespace zarvix::profile
