#include "macro/macro_store.h"

#include "profile/profile_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zarvix::macro {
namespace {

using profile::testing::readFile;
using profile::testing::TempFolder;
using profile::testing::writeFile;

class MacroStoreTest : public ::testing::Test {
 protected:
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
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(outsideDir, ec);
  }

  TempFolder folder;
  std::string outsideDir = folder.path() + "-outside";
  MacroStore store{folder.path()};
};

constexpr const char* kFireMacro =
    R"({"MacroName":"Burst","Guid":"old","Version":64,"Events":[
        {"Action":"down","Button":1,"Type":1,"Delay":"70000"},
        {"Action":"up","Button":1,"Type":1,"Delay":"30"}]})";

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
  EXPECT_TRUE(back.LoadMacroEvents(2).events.empty());  // no event file before the first save
}

TEST_F(MacroStoreTest, FullListAcceptsNoNewOrImportedMacroAndSaysWhy) {
  Json::Value list;
  for (int i = 0; i < kMaxMacros; ++i) {
    list["MacroInfo"][i]["MacroName"] = "m" + std::to_string(i);
    list["MacroInfo"][i]["Guid"] = "g" + std::to_string(i);
  }
  writeList(profile::styledText(list));
  store.LoadMacroList();
  ASSERT_EQ(store.Count(), kMaxMacros);
  const std::string before = readFile(store.ListPath());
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
  const RenameResult renamed = store.RenameMacro(1, "  Dash  ");
  EXPECT_EQ(renamed.outcome, RenameOutcome::Renamed);
  EXPECT_EQ(renamed.name, "Dash");
  EXPECT_EQ(reloaded().GetMacroNames(), (std::vector<std::string>{"Fire", "Dash"}));
}

TEST_F(MacroStoreTest, ImportingFireTwiceGivesFireAndFire2AndCopiesTheFileUnchanged) {
  store.LoadMacroList();
  const std::string path = importFile("Fire.mac", kFireMacro);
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
  EXPECT_EQ(readFile(back.EventFilePath(1)), kFireMacro);
}

TEST_F(MacroStoreTest, ImportedDelayAbove65535ShowsAndSavesAs65535) {
  store.LoadMacroList();
  const ImportResult imported = store.ImportMacro(importFile("Fire.mac", kFireMacro));
  ASSERT_TRUE(imported.ok());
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
  for (int i = 0; i <= 4000; ++i) longMacro += std::string(i > 0 ? "," : "") + R"({"Button":4,"Type":10})";
  longMacro += "]}";
  struct Case {
    const char* name;
    std::string text;
    const char* messageKey;
  };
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
  EXPECT_EQ(store.ImportMacro(outside("missing.mac")).problem, ImportProblem::Unreadable);
  EXPECT_EQ(store.ImportMacro("").problem, ImportProblem::EmptyPath);
  EXPECT_EQ(folder.entries(), before);
  EXPECT_EQ(readFile(store.ListPath()), listBefore);
}

TEST_F(MacroStoreTest, ExportCopiesTheEventFileAndAnUnsavedMacroStillExportsAsAMacro) {
  store.LoadMacroList();
  const ImportResult imported = store.ImportMacro(importFile("Fire.mac", kFireMacro));
  ASSERT_TRUE(imported.ok());
  ASSERT_TRUE(store.ExportMacro(imported.index, outside("out.mac")));
  EXPECT_EQ(readFile(outside("out.mac")), kFireMacro);

  store.NewMacro();
  ASSERT_TRUE(store.ExportMacro(1, outside("new.mac")));
  EXPECT_TRUE(checkMacroEventText(readFile(outside("new.mac"))).ok());
  EXPECT_FALSE(store.ExportMacro(5, outside("none.mac")));
  EXPECT_FALSE(store.ExportMacro(0, ""));
}

TEST_F(MacroStoreTest, UnreadableListIsMovedAsideBeforeANewOneIsWritten) {
  writeList("{\"MacroInfo\": [ {\"MacroName\": \"Fire\", ");
  store.LoadMacroList();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.NewMacro(), "macro_1");
  int aside = 0;
  for (const std::string& name : folder.entries())
    if (name.rfind("macro.config.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_EQ(readFile(folder.file(name)), "{\"MacroInfo\": [ {\"MacroName\": \"Fire\", ");
    }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(reloaded().GetMacroNames(), std::vector<std::string>{"macro_1"});
}

TEST_F(MacroStoreTest, EntriesKeepTheirPlacesAndNameNoFileOutsideTheFolder) {
  // Positions are macro numbers: damaged entries stay, but name no event file.
  writeList(R"({"MacroInfo":[{"MacroName":"A","Guid":"../../etc/x"},{"Guid":7},{"MacroName":"C","Guid":"c"}],
               "Other":"kept"})");
  store.LoadMacroList();
  ASSERT_EQ(store.Count(), 3);
  EXPECT_EQ(store.EventFilePath(0), "");
  EXPECT_EQ(store.EventFilePath(1), "");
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
  ASSERT_TRUE(store.SaveMacroEvents(0, std::vector<MacroEvent>{{kKeyEvent, 4, true, 1}}));
  const std::string eventFile = store.EventFilePath(0);
  ASSERT_TRUE(std::filesystem::exists(eventFile));
  EXPECT_TRUE(store.RemoveMacro(0));
  EXPECT_FALSE(std::filesystem::exists(eventFile));
  EXPECT_EQ(reloaded().GetMacroNames(), std::vector<std::string>{"macro_2"});
  EXPECT_FALSE(store.RemoveMacro(1));
}

}  // namespace
}  // namespace zarvix::macro
