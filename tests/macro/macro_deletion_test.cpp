/*
 * Tests deleting a macro: clearing and renumbering key assignments that play it, finding profile
 * documents, and deleteMacroEverywhere, which edits every profile except the active one and
 * removes the macro from the store. The fixture writes a profile list with five entries, including
 * one UUID that escapes the folder and one duplicate. It writes three documents whose keys play
 * macros 0, 1 and 2, creates three macros and records events for macro 1. Failure tests check that
 * a failed read or write leaves the files and the in-memory keys as they were.
 */
#include "macro/macro_deletion.h"
#include "macro/profile_document_paths.h"

#include "profile/profile_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zarvix::macro {
namespace {

using core::KeyCode;
using profile::testing::loadFile;
using profile::testing::readFile;
using profile::testing::TempFolder;
using profile::testing::writeFile;

// Matches the Assignment integer in the documents: type << 16 | data1 << 8 | data2, so
// kPlaysMacro1 is 0x710105.
int packed(KeyCode code) { return code.type << 16 | code.data1 << 8 | code.data2; }

// Keys playing macros 0, 1 (repeat count 5) and 2, then a plain key.
const KeyCode kPlaysMacro0{0x70, 0, 0};
const KeyCode kPlaysMacro1{0x71, 1, 5};
const KeyCode kPlaysMacro2{0x70, 2, 1};
const KeyCode kPlainKey{0x20, 0, 0x05};
// The default assignment of each of the four keys, which a key falls back to when its macro is
// deleted.
const KeyCode kDefaults[] = {{0x20, 0, 0x04}, {0x20, 0, 0x16}, {0x20, 0, 0x07}, {0x20, 0, 0x09}};

std::vector<profile::KeyListEntry> keyList() {
  const KeyCode current[] = {kPlaysMacro0, kPlaysMacro1, kPlaysMacro2, kPlainKey};
  std::vector<profile::KeyListEntry> keys;
  for (uint16_t i = 0; i < 4; ++i) keys.push_back({i, current[i], i, kDefaults[i]});
  return keys;
}

// Key codes are stored under Device[0].KeyList, with Assignment and DefaultAssignment in the
// packed form.
std::string profileDocument(const std::string& uuid) {
  Json::Value document;
  document["profilename"] = uuid;
  document["profileUUID"] = uuid;
  Json::Value& keys = document["Device"][0]["KeyList"];
  for (const profile::KeyListEntry& key : keyList()) {
    Json::Value item;
    item["Assignment"] = packed(key.current);
    item["DefaultAssignment"] = packed(key.defaultCode);
    keys.append(item);
  }
  return profile::styledText(document);
}

class MacroDeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "../escape" has no document and points outside the folder, and "second" appears twice. Only
    // active, second and third may come out of profileDocumentPaths.
    writeFile(folder.file("ProfileList.ini"), R"({"profileselect":0,"profilelist":[
        {"profilename":"A","profileUUID":"active"},
        {"profilename":"B","profileUUID":"second"},
        {"profilename":"C","profileUUID":"../escape"},
        {"profilename":"D","profileUUID":"third"},
        {"profilename":"E","profileUUID":"second"}]})");
    for (const char* uuid : {"active", "second", "third"})
      writeFile(folder.file(std::string(uuid) + ".Json"), profileDocument(uuid));
    store.LoadMacroList();
    // The three new macros are named macro_1, macro_2 and macro_3; only index 1 has events, so
    // only it has an event file.
    for (int i = 0; i < 3; ++i) store.NewMacro();
    store.SaveMacroEvents(1, std::vector<MacroEvent>{{kKeyEvent, 4, true, 0}});
  }

  std::vector<KeyCode> assignments(const std::string& uuid) const {
    std::vector<KeyCode> codes;
    const Json::Value keys = loadFile(folder.file(uuid + ".Json"))["Device"][0]["KeyList"];
    for (const Json::Value& key : keys) {
      const int v = key["Assignment"].asInt();
      codes.push_back({uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    }
    return codes;
  }

  // Loads a second store from disk, so the checks see what was written rather than the fixture's
  // in-memory list.
  MacroStore reloaded() const {
    MacroStore back(folder.path());
    back.LoadMacroList();
    return back;
  }

  TempFolder folder;
  MacroStore store{folder.path()};
  std::vector<profile::KeyListEntry> activeKeys = keyList();
};

TEST(MacroReferences, DeletingMacro1Of012RenumbersOnlyLaterMacros) {
  std::vector<profile::KeyListEntry> keys = keyList();
  EXPECT_TRUE(keyListUsesMacro(keys, 1));
  EXPECT_FALSE(keyListUsesMacro(keys, 3));
  // Deleting 1 returns the key that played macro 1 to its default and turns macro 2 into macro 1
  // with its data2 unchanged. Macro 0 and the plain key are left alone.
  EXPECT_TRUE(dropMacroReferences(keys, 1));
  EXPECT_EQ(keys[0].current, kPlaysMacro0);
  EXPECT_EQ(keys[1].current, kDefaults[1]);
  EXPECT_EQ(keys[2].current, (KeyCode{0x70, 1, 1}));
  EXPECT_EQ(keys[3].current, kPlainKey);
  std::vector<profile::KeyListEntry> untouched = keyList();
  // No key plays macro 5, so the call returns false and the list compares equal to a fresh one.
  EXPECT_FALSE(dropMacroReferences(untouched, 5));
  EXPECT_EQ(untouched, keyList());
}

TEST_F(MacroDeletionTest, ProfileListNamesEachUsableDocumentOnce) {
  EXPECT_EQ(profileDocumentPaths(folder.path()),
            (std::vector<std::string>{folder.file("active.Json"), folder.file("second.Json"), folder.file("third.Json")}));
  EXPECT_TRUE(profileDocumentPaths(folder.file("nowhere")).empty());
}

TEST_F(MacroDeletionTest, EveryOtherProfileIsRenumberedAndTheActiveOneIsLeftToTheDevice) {
  const std::string activeBefore = readFile(folder.file("active.Json"));
  const std::string eventFile = store.EventFilePath(1);
  ASSERT_TRUE(std::filesystem::exists(eventFile));

  // Profiles are renumbered on disk except the one named as active. The active profile is updated
  // only through activeKeys.
  const MacroDeletion result = deleteMacroEverywhere(store, 1, activeKeys, profileDocumentPaths(folder.path()),
                                                     folder.file("active.Json"));
  ASSERT_TRUE(result.deleted);
  EXPECT_TRUE(result.activeKeysChanged);
  EXPECT_EQ(result.changedProfiles, (std::vector<std::string>{folder.file("second.Json"), folder.file("third.Json")}));
  const std::vector<KeyCode> expected{kPlaysMacro0, kDefaults[1], {0x70, 1, 1}, kPlainKey};
  EXPECT_EQ(assignments("second"), expected);
  EXPECT_EQ(assignments("third"), expected);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(activeKeys[i].current, expected[i]) << i;
  EXPECT_EQ(readFile(folder.file("active.Json")), activeBefore);  // the device saves it

  MacroStore back(folder.path());
  back.LoadMacroList();
  // Index 1 was macro_2, so macro_1 and macro_3 remain, and macro_2's event file is deleted.
  EXPECT_EQ(back.GetMacroNames(), (std::vector<std::string>{"macro_1", "macro_3"}));
  EXPECT_FALSE(std::filesystem::exists(eventFile));
}

TEST_F(MacroDeletionTest, ListThatCannotBeReadChangesNoProfile) {
  const std::string secondBefore = readFile(folder.file("second.Json"));
  const std::string eventFile = store.EventFilePath(1);
  // A folder stands where the file was: the list cannot be read, so its numbers are unknown.
  std::filesystem::remove(store.ListPath());
  // With a directory at the list path the list cannot be read, so the deletion stops before any
  // profile or the event file is touched.
  std::filesystem::create_directories(store.ListPath() + "/blocked");

  const MacroDeletion result = deleteMacroEverywhere(store, 1, activeKeys, profileDocumentPaths(folder.path()),
                                                     folder.file("active.Json"));
  EXPECT_FALSE(result.deleted);
  EXPECT_EQ(result.failedPath, store.ListPath());
  EXPECT_EQ(readFile(folder.file("second.Json")), secondBefore);
  EXPECT_EQ(activeKeys, keyList());
  EXPECT_TRUE(std::filesystem::is_directory(store.ListPath() + "/blocked"));
  EXPECT_TRUE(std::filesystem::exists(eventFile));
}

TEST_F(MacroDeletionTest, AProfileThatCannotBeWrittenPutsTheOthersBack) {
  // Readable, but no temporary file fits beside it: the name is at the length limit.
  const std::string unwritable = folder.file(std::string(245, 'p') + ".Json");
  writeFile(unwritable, profileDocument("long"));
  const std::string secondBefore = readFile(folder.file("second.Json"));
  const std::string listBefore = readFile(store.ListPath());

  // second.Json is listed before the failing document, so its rewrite has to be undone, along with
  // any change to the list.
  const MacroDeletion result = deleteMacroEverywhere(store, 1, activeKeys, {folder.file("second.Json"), unwritable},
                                                     folder.file("active.Json"));
  EXPECT_FALSE(result.deleted);
  EXPECT_EQ(result.failedPath, unwritable);
  EXPECT_EQ(loadFile(folder.file("second.Json")), profile::testing::parse(secondBefore));
  EXPECT_EQ(readFile(store.ListPath()), listBefore);
  EXPECT_EQ(activeKeys, keyList());
}

// The list changed since it was loaded: the macro deleted is the one that was chosen, and
// the keys follow its number now.
TEST_F(MacroDeletionTest, AnotherWritersChangeMovesTheNumberKeysAreRenumberedBy) {
  MacroStore other(folder.path());
  other.LoadMacroList();
  // After the other store removes index 0, macro_3 is at index 1 on disk, while this store still
  // has it at index 2.
  ASSERT_TRUE(other.RemoveMacro(0));  // macro_1 goes; macro_3 is number 1 now
  const MacroDeletion result = deleteMacroEverywhere(store, 2, activeKeys, {folder.file("second.Json")},
                                                     folder.file("active.Json"));
  ASSERT_TRUE(result.deleted);
  // The deletion finds the chosen macro at its current index, 1, and renumbers the keys from
  // there. The key that played 1 falls back to its default, and the key that played 2 becomes 1.
  EXPECT_EQ(result.index, 1);
  EXPECT_EQ(reloaded().GetMacroNames(), std::vector<std::string>{"macro_2"});
  // Renumbered by 1, not by the 2 it had when loaded.
  EXPECT_EQ(assignments("second"), (std::vector<KeyCode>{kPlaysMacro0, kDefaults[1], {0x70, 1, 1}, kPlainKey}));
}

TEST_F(MacroDeletionTest, BadIndexChangesNothing) {
  // -1 and 3, which equals the count of three, are both out of range. Neither call deletes
  // anything or rewrites any profile.
  for (int index : {-1, 3}) {
    const MacroDeletion result = deleteMacroEverywhere(store, index, activeKeys, profileDocumentPaths(folder.path()),
                                                       folder.file("active.Json"));
    EXPECT_FALSE(result.deleted);
    EXPECT_TRUE(result.changedProfiles.empty());
  }
  EXPECT_EQ(assignments("second")[1], kPlaysMacro1);
  EXPECT_EQ(store.Count(), 3);
}

}  // namespace
}  // namespace zarvix::macro
