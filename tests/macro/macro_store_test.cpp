/*
 * Tests MacroStore, which keeps the list file macro.config plus one event file per entry in a
 * folder. LoadMacroList reads the list and sets State. NewMacro, RenameMacro, ImportMacro,
 * RemoveMacro and SaveMacroEvents change the list. The tests show that each change starts from the
 * list on disk rather than from a loaded copy, and that an index names the entry as it was shown.
 * A damaged list is copied aside before it is replaced, while an unreadable one is never written.
 * Imports are checked with the event-file rules and copied byte for byte.
 */
#include "macro/macro_store.h"

#include "macro/macro_list_notices.h"

#include "profile/profile_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace zarvix::macro {
namespace {

using profile::testing::readFile;
using profile::testing::TempFolder;
using profile::testing::writeFile;

// Each test gets a fresh temporary folder for the store, plus a sibling "-outside" folder for the
// files it imports and exports.
class MacroStoreTest : public ::testing::Test {
 protected:
  // A second store on the same folder, loaded from disk, shows what was really written.
  MacroStore reloaded() const {
    MacroStore store(folder.path());
    store.LoadMacroList();
    return store;
  }
  void writeList(const std::string& text) { writeFile(folder.file("macro.config"), text); }
  // A file to import, in a folder of its own.
  std::string importFile(const std::string& name, const std::string& text) {
    writeFile(outside(name), text);
    return outside(name);
  }
  std::string outside(const std::string& name) const { return outsideDir + "/" + name; }

  void SetUp() override { std::filesystem::create_directories(outsideDir); }
  // Errors from the removal are swallowed through the error_code, so cleanup never fails a test.
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(outsideDir, ec);
  }

  TempFolder folder;
  // This member is initialised after folder because members initialise in declaration order;
  // declaring it above folder would read an unset path.
  std::string outsideDir = folder.path() + "-outside";
  // Constructing the store does not load the list; tests call LoadMacroList before using it.
  MacroStore store{folder.path()};
};

// Its first delay, 70000, is past the 16-bit range, so it tests clamping on display while the
// copied file stays unchanged.
constexpr const char* kFireMacro =
    R"({"MacroName":"Burst","Guid":"old","Version":64,"Events":[
        {"Action":"down","Button":1,"Type":1,"Delay":"70000"},
        {"Action":"up","Button":1,"Type":1,"Delay":"30"}]})";

// Names compare case-insensitively, so MACRO_1 blocks macro_1 and the gap at 2 is used before 4.
// New entries go to the end, each with its own non-empty guid.
TEST_F(MacroStoreTest, NewMacroTakesTheLowestFreeNumberIgnoringCase) {
  store.LoadMacroList();
  EXPECT_EQ(store.NewMacro(), "macro_1");
  writeList(R"({"MacroInfo":[{"MacroName":"MACRO_1","Guid":"a"},{"MacroName":"macro_3","Guid":"b"}]})");
  store.LoadMacroList();
  EXPECT_EQ(store.NewMacro(), "macro_2");
  EXPECT_EQ(store.NewMacro(), "macro_4");
  const MacroStore back = reloaded();
  ASSERT_EQ(back.Count(), 4);
  EXPECT_EQ(back.GetMacroNames(), (std::vector<std::string>{"MACRO_1", "macro_3", "macro_2", "macro_4"}));
  EXPECT_FALSE(back.Entries()[2].guid.empty());
  EXPECT_NE(back.Entries()[2].guid, back.Entries()[3].guid);
  // A new entry has no event file until it is saved, and loading it gives an empty macro.
  EXPECT_TRUE(back.LoadMacroEvents(2).events.empty());  // no event file before the first save
}

TEST_F(MacroStoreTest, FullListAcceptsNoNewOrImportedMacroAndSaysWhy) {
  Json::Value list;
  // Fills the list with exactly kMaxMacros entries.
  for (int i = 0; i < kMaxMacros; ++i) {
    list["MacroInfo"][i]["MacroName"] = "m" + std::to_string(i);
    list["MacroInfo"][i]["Guid"] = "g" + std::to_string(i);
  }
  writeList(profile::styledText(list));
  store.LoadMacroList();
  ASSERT_EQ(store.Count(), kMaxMacros);
  // Every refusal must leave the list file byte for byte as it was.
  const std::string before = readFile(store.ListPath());
  // A full list makes NewMacro return an empty name and ImportMacro return ListFull, whose message
  // key comes from importProblemTextKey.
  EXPECT_EQ(store.NewMacro(), "");
  const ImportResult imported = store.ImportMacro(importFile("Fire.mac", kFireMacro));
  EXPECT_EQ(imported.problem, ImportProblem::ListFull);
  EXPECT_EQ(importProblemTextKey(imported), "macro_import_full_text");
  EXPECT_EQ(readFile(store.ListPath()), before);
  EXPECT_EQ(store.Count(), kMaxMacros);
}

TEST_F(MacroStoreTest, RenameTrimsAndRefusesBlankOrTakenNames) {
  writeList(R"({"MacroInfo":[{"MacroName":"Fire","Guid":"a"},{"MacroName":"Jump","Guid":"b"}]})");
  store.LoadMacroList();
  struct Case {
    int index;
    const char* name;
    RenameOutcome outcome;
    int resultIndex;
  };
  // An index outside 0..Count-1 gives NoSelection with index -1, and a name of only whitespace
  // gives BlankName. Names clash case-insensitively, even with the entry's own name, and NameInUse
  // still reports the entry's index.
  const Case cases[] = {
      {-1, "Other", RenameOutcome::NoSelection, -1},
      {2, "Other", RenameOutcome::NoSelection, -1},
      {1, " \t ", RenameOutcome::BlankName, -1},
      {1, "fire", RenameOutcome::NameInUse, 1},
      {1, "JUMP", RenameOutcome::NameInUse, 1},  // its own name counts too
  };
  for (const Case& c : cases) {
    const RenameResult result = store.RenameMacro(c.index, c.name);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.index, c.resultIndex) << c.name;
  }
  // Surrounding spaces are trimmed before the name is stored.
  const RenameResult renamed = store.RenameMacro(1, "  Dash  ");
  EXPECT_EQ(renamed.outcome, RenameOutcome::Renamed);
  EXPECT_EQ(renamed.name, "Dash");
  EXPECT_EQ(reloaded().GetMacroNames(), (std::vector<std::string>{"Fire", "Dash"}));
}

TEST_F(MacroStoreTest, ImportingFireTwiceGivesFireAndFire2AndCopiesTheFileUnchanged) {
  store.LoadMacroList();
  const std::string path = importFile("Fire.mac", kFireMacro);
  // The imported name comes from the file name without its extension, not from the MacroName
  // "Burst" inside the file, and repeats get _2, _3 and so on.
  const ImportResult first = store.ImportMacro(path);
  const ImportResult second = store.ImportMacro(path);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first.name, "Fire");
  EXPECT_EQ(second.name, "Fire_2");
  EXPECT_EQ(store.ImportMacro(path).name, "Fire_3");
  EXPECT_EQ(second.index, 1);
  const MacroStore back = reloaded();
  EXPECT_EQ(back.GetMacroNames(), (std::vector<std::string>{"Fire", "Fire_2", "Fire_3"}));
  EXPECT_NE(back.Entries()[0].guid, back.Entries()[1].guid);
  // The event file is the imported text unchanged, still holding Burst, the old guid and 70000.
  EXPECT_EQ(readFile(back.EventFilePath(1)), kFireMacro);
}

TEST_F(MacroStoreTest, ImportedDelayAbove65535ShowsAndSavesAs65535) {
  store.LoadMacroList();
  const ImportResult imported = store.ImportMacro(importFile("Fire.mac", kFireMacro));
  ASSERT_TRUE(imported.ok());
  // Loading clamps 70000 to 65535. Saving the rows then writes "65535" and replaces MacroName and
  // Guid with the entry's own values.
  const MacroEventFile shown = store.LoadMacroEvents(imported.index);
  ASSERT_EQ(shown.events.size(), 2u);
  EXPECT_EQ(shown.events[0].delay, 65535);

  std::vector<MacroRow> rows;
  for (const MacroEvent& event : shown.events) rows.push_back({eventText(event), std::to_string(event.delay)});
  ASSERT_TRUE(store.SaveMacroEvents(imported.index, rows).saved);
  const Json::Value saved = profile::testing::loadFile(store.EventFilePath(imported.index));
  EXPECT_EQ(saved["Events"][0]["Delay"], Json::Value("65535"));
  EXPECT_EQ(saved["MacroName"], Json::Value("Fire"));
  EXPECT_EQ(saved["Guid"], Json::Value(store.Entries()[0].guid));
  EXPECT_EQ(saved["Version"], Json::Value(64));
}

TEST_F(MacroStoreTest, BrokenOrOversizedImportIsRefusedAndChangesNothing) {
  writeList(R"({"MacroInfo":[{"MacroName":"Fire","Guid":"a"}]})");
  store.LoadMacroList();
  std::string longMacro = R"({"Events":[)";
  // Builds 4001 rows, enough to pass the event limit, which has a message of its own.
  for (int i = 0; i <= 4000; ++i) longMacro += std::string(i > 0 ? "," : "") + R"({"Button":4,"Type":10})";
  longMacro += "]}";
  struct Case {
    const char* name;
    std::string text;
    const char* messageKey;
  };
  // Every failing case except the long one shares the broken message, and that includes an
  // oversized file.
  const Case cases[] = {
      {"broken.mac", R"({"Events":[{"Button":4,"Type":10},)", "macro_import_broken_text"},
      {"picture.mac", "\x89PNG\r\n\x1a\n", "macro_import_broken_text"},
      {"empty.mac", "", "macro_import_broken_text"},
      {"badevent.mac", R"({"Events":[{"Button":4,"Type":10,"Delay":"soon"}]})", "macro_import_broken_text"},
      {"long.mac", longMacro, "macro_import_too_long_text"},
      {"huge.mac", std::string(kMaxImportBytes + 1, ' '), "macro_import_broken_text"},
  };
  const auto before = folder.entries();
  const std::string listBefore = readFile(store.ListPath());
  for (const Case& c : cases) {
    const ImportResult result = store.ImportMacro(importFile(c.name, c.text));
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(importProblemTextKey(result), c.messageKey) << c.name;
    EXPECT_EQ(store.Count(), 1) << c.name;
  }
  // A missing file gives Unreadable and an empty path gives EmptyPath. After all the cases, the
  // folder's files and the list are unchanged.
  EXPECT_EQ(store.ImportMacro(outside("missing.mac")).problem, ImportProblem::Unreadable);
  EXPECT_EQ(store.ImportMacro("").problem, ImportProblem::EmptyPath);
  EXPECT_EQ(folder.entries(), before);
  EXPECT_EQ(readFile(store.ListPath()), listBefore);
}

TEST_F(MacroStoreTest, ExportCopiesTheEventFileAndAnUnsavedMacroStillExportsAsAMacro) {
  store.LoadMacroList();
  const ImportResult imported = store.ImportMacro(importFile("Fire.mac", kFireMacro));
  ASSERT_TRUE(imported.ok());
  // Export copies the event file as it is, so out.mac equals the imported text.
  ASSERT_TRUE(store.ExportMacro(imported.index, outside("out.mac")));
  EXPECT_EQ(readFile(outside("out.mac")), kFireMacro);

  // The new macro at index 1 has no event file, yet its export passes checkMacroEventText. A bad
  // index or an empty target path fails.
  store.NewMacro();
  ASSERT_TRUE(store.ExportMacro(1, outside("new.mac")));
  EXPECT_TRUE(checkMacroEventText(readFile(outside("new.mac"))).ok());
  EXPECT_FALSE(store.ExportMacro(5, outside("none.mac")));
  EXPECT_FALSE(store.ExportMacro(0, ""));
}

// Collects the copies of a damaged list by their name prefix.
std::vector<std::string> keptAside(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const std::string& name : folder.entries())
    if (name.rfind("macro.config.corrupt-", 0) == 0) names.push_back(name);
  return names;
}

TEST_F(MacroStoreTest, DamagedListNamesNoMacrosAndIsKeptAsideBeforeANewOneIsWritten) {
  // Cut-off JSON, empty text, a top-level array, a non-array MacroInfo, null, and two objects in a
  // row all count as damaged.
  const char* damaged[] = {"{\"MacroInfo\": [ {\"MacroName\": \"Fire\", ", "", "[]", R"({"MacroInfo":{"a":1}})",
                           "null", R"({"MacroInfo":[]} {"MacroInfo":[]})"};
  std::size_t kept = 0;
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    writeList(text);
    store.LoadMacroList();
    EXPECT_EQ(store.State(), ListState::Damaged);
    EXPECT_FALSE(store.ListUsable());
    EXPECT_EQ(store.Count(), 0);
    // A damaged list names no entries and is unusable until NewMacro writes a fresh list, and the
    // damaged text is copied aside before that write.
    ASSERT_EQ(store.NewMacro(), "macro_1");
    EXPECT_TRUE(store.ListUsable());
    // Each damaged version gets a copy of its own, even within one millisecond.
    const std::vector<std::string> aside = keptAside(folder);
    // Each case adds exactly one copy, and one of the copies holds this case's text.
    ASSERT_EQ(aside.size(), ++kept);
    bool found = false;
    for (const std::string& name : aside) found = found || readFile(folder.file(name)) == text;
    EXPECT_TRUE(found);
    EXPECT_EQ(reloaded().GetMacroNames(), std::vector<std::string>{"macro_1"});
  }
}

// What cannot be read stays exactly as it is, and no change of the list pretends to work.
TEST_F(MacroStoreTest, UnreadableListIsNeverWrittenOverOrMoved) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  // A folder, a FIFO, and an oversized file at the list path each make the list Unreadable.
  const Case cases[] = {
      {"a folder", [](const std::string& path) { std::filesystem::create_directories(path + "/inner"); }},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"too big",
       [](const std::string& path) {
         writeFile(path, R"({"MacroInfo":[]})");
         // resize_file extends the file without writing data, so it passes kMaxJsonFileBytes
         // cheaply.
         std::filesystem::resize_file(path, profile::kMaxJsonFileBytes + 1);  // sparse
       }},
  };
  writeList(R"({"MacroInfo":[{"MacroName":"Fire","Guid":"a"}]})");
  store.LoadMacroList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(store.ListPath());
    c.make(store.ListPath());
    const auto before = folder.entries();
    // The file identity is compared afterwards to prove the path was neither replaced nor moved.
    const auto identity = profile::fileIdentity(store.ListPath());

    // The rename sees the change at the path: the list now names nothing, so index 0 is
    // NoSelection and State becomes Unreadable.
    EXPECT_EQ(store.RenameMacro(0, "Other").outcome, RenameOutcome::NoSelection) << "the list now names nothing";
    EXPECT_EQ(store.State(), ListState::Unreadable);
    EXPECT_EQ(store.NewMacro(), "");
    // Import cannot add the entry, so it reports WriteFailed and leaves no event file in the
    // folder.
    EXPECT_EQ(store.ImportMacro(importFile("Fire.mac", kFireMacro)).problem, ImportProblem::WriteFailed);
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(folder.entries(), before);
    EXPECT_EQ(profile::fileIdentity(store.ListPath()), identity);
    // Restores a readable list with one Fire entry so the next case starts from the same state.
    std::filesystem::remove_all(store.ListPath());
    writeList(R"({"MacroInfo":[{"MacroName":"Fire","Guid":"a"}]})");
    store.LoadMacroList();
  }
}

// firstNoticeOfUnusableList returns true only the first time it sees a given version of an
// unusable list, even across stores on one folder. A missing list never needs a notice, and
// rewriting the damaged file makes a new version that is noticed again.
TEST_F(MacroStoreTest, UsersAreToldOnceForEachVersionOfAnUnusableList) {
  store.LoadMacroList();
  EXPECT_FALSE(firstNoticeOfUnusableList(store)) << "a missing list is no problem";
  writeList("{");
  store.LoadMacroList();
  EXPECT_TRUE(firstNoticeOfUnusableList(store));
  EXPECT_FALSE(firstNoticeOfUnusableList(reloaded())) << "another reader of the same file";
  writeList("{ \"MacroInfo\": ");  // damaged again, a new file
  store.LoadMacroList();
  EXPECT_TRUE(firstNoticeOfUnusableList(store));
  EXPECT_FALSE(firstNoticeOfUnusableList(store));
}

// Two pages (or two keyboards of one kind) change the list one after the other.
TEST_F(MacroStoreTest, ChangesStartFromTheListOnDiskSoNeitherWriterLosesTheOthers) {
  // Two stores on one folder, each loaded once; every change below is made without reloading the
  // store first.
  MacroStore other(folder.path());
  store.LoadMacroList();
  other.LoadMacroList();
  EXPECT_EQ(store.NewMacro(), "macro_1");
  EXPECT_EQ(other.NewMacro(), "macro_2") << "it saw macro_1";
  ASSERT_TRUE(store.ImportMacro(importFile("Fire.mac", kFireMacro)).ok());
  EXPECT_EQ(other.RenameMacro(1, "Jump").outcome, RenameOutcome::Renamed);
  EXPECT_EQ(reloaded().GetMacroNames(), (std::vector<std::string>{"macro_1", "Jump", "Fire"}));

  // `store` and `third` still show macro_1 first; `other` deletes it. An index names the
  // entry that was shown there.
  MacroStore third = reloaded();
  EXPECT_TRUE(other.RemoveMacro(0));
  // After the removal Fire sits at index 1; the rename follows the entry that third showed at 2
  // and reports its current index.
  const RenameResult renamed = third.RenameMacro(2, "Blast");
  EXPECT_EQ(renamed.outcome, RenameOutcome::Renamed);
  EXPECT_EQ(renamed.index, 1);
  EXPECT_EQ(store.RenameMacro(0, "Back").outcome, RenameOutcome::NoSelection) << "a deleted entry stays deleted";
  EXPECT_EQ(reloaded().GetMacroNames(), (std::vector<std::string>{"Jump", "Blast"}));
  // Removing by a number that no longer names the shown entry removes nothing.
  other.LoadMacroList();
  // The name macro_1 is free again, so the new entry reuses it. store's index 0 is now Jump, which
  // RemoveMacro deletes.
  EXPECT_EQ(store.NewMacro(), "macro_1");
  EXPECT_TRUE(store.RemoveMacro(0));
  EXPECT_FALSE(other.RemoveMacro(1)) << "Blast moved to 0";
  EXPECT_EQ(reloaded().GetMacroNames(), (std::vector<std::string>{"Blast", "macro_1"}));
}

// Entries whose guid leads out of the folder, or is not a string, keep their place but get an
// empty event-file path, and saving to them fails. Renaming keeps top-level keys the store does
// not use, such as Other.
TEST_F(MacroStoreTest, EntriesKeepTheirPlacesAndNameNoFileOutsideTheFolder) {
  // Positions are macro numbers: damaged entries stay, but name no event file.
  writeList(R"({"MacroInfo":[{"MacroName":"A","Guid":"../../etc/x"},{"Guid":7},{"MacroName":"C","Guid":"c"}],
               "Other":"kept"})");
  store.LoadMacroList();
  ASSERT_EQ(store.Count(), 3);
  EXPECT_EQ(store.EventFilePath(0), "");
  EXPECT_EQ(store.EventFilePath(1), "");
  // A plain guid names guid + ".mac" inside the store folder.
  EXPECT_EQ(store.EventFilePath(2), folder.file("c.mac"));
  std::vector<MacroRow> rows{{eventText({kKeyEvent, 4, true, 0}), "1"}};
  EXPECT_FALSE(store.SaveMacroEvents(0, rows).saved);
  store.RenameMacro(2, "D");
  EXPECT_EQ(profile::testing::loadFile(store.ListPath())["Other"], Json::Value("kept"));
  // An entry that is not even an object can still be renamed.
  writeList(R"({"MacroInfo":[7,{"MacroName":"B","Guid":"b"}]})");
  store.LoadMacroList();
  EXPECT_EQ(store.RenameMacro(0, "A").outcome, RenameOutcome::Renamed);
  EXPECT_EQ(reloaded().GetMacroNames(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(MacroStoreTest, RemoveDeletesTheEntryAndItsEventFile) {
  store.LoadMacroList();
  store.NewMacro();
  store.NewMacro();
  // SaveMacroEvents also takes events directly, not only editor rows.
  ASSERT_TRUE(store.SaveMacroEvents(0, std::vector<MacroEvent>{{kKeyEvent, 4, true, 1}}));
  const std::string eventFile = store.EventFilePath(0);
  ASSERT_TRUE(std::filesystem::exists(eventFile));
  // The remaining macro_2 moves to index 0, so index 1 no longer exists and the second removal
  // fails.
  EXPECT_TRUE(store.RemoveMacro(0));
  EXPECT_FALSE(std::filesystem::exists(eventFile));
  EXPECT_EQ(reloaded().GetMacroNames(), std::vector<std::string>{"macro_2"});
  EXPECT_FALSE(store.RemoveMacro(1));
}

}  // namespace
}  // namespace zarvix::macro
