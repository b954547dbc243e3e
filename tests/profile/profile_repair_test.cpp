// What happens to a profile document that is missing, damaged or cannot be read, and
// what the user is told about it.

#include "profile/kept_copies.h"
#include "profile/profile_data.h"
#include "profile_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace zarvix::profile {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::loadFile;
using testing::parse;
using testing::readFile;
using testing::writeFile;
using Kind = ProfileNotice::Kind;

// Default document written as keyboard.Json; its only Device section is what every load in these
// tests returns when the profile cannot be used as it stands.
constexpr const char* kDefaultDocument = R"({
  "profilename" : "profile1",
  "profileUUID" : "",
  "Device" : [ { "LightInfo" : { "Light" : 4 }, "KeyList" : [] } ]
})";

// Each test gets a fresh folder holding the defaults and a list in which uuid "p" is named "Work",
// so that is the name a repair of p.Json takes while the list is readable.
class ProfileRepairTest : public ::testing::Test {
 protected:
  // Both files exist before the paths are handed to data, so the first LoadSection in a test finds
  // the defaults and the list.
  void SetUp() override {
    writeFile(defaultPath, kDefaultDocument);
    writeFile(folder.file("ProfileList.ini"),
              R"({"profilelist":[{"profilename":"Other","profileUUID":"q"},{"profilename":"Work","profileUUID":"p"}],
                  "profileselect":1})");
    data.SetDefaultProfilePath(defaultPath);
    data.SetProfilePath(profilePath);
  }

  // Parsed from the same text the fixture writes, so a change to kDefaultDocument moves every
  // expectation along with it.
  Json::Value defaultSection() const { return parse(kDefaultDocument)["Device"][0]; }

  // A profile document as the program writes it: its identity and `section`.
  static Json::Value documentOf(const Json::Value& section, const char* name = "Work") {
    Json::Value document(Json::objectValue);
    document["profilename"] = name;
    // "p" matches the stem of p.Json, which is the identity the program is expected to write back
    // into a created or repaired profile.
    document["profileUUID"] = "p";
    document["Device"][0] = section;
    return document;
  }

  // Copies set aside for p.Json all start with "p.Json.corrupt-" (rfind at position 0 is a prefix
  // test), so a count of one means exactly one copy was kept.
  std::vector<std::string> keptAside() const {
    std::vector<std::string> names;
    for (const std::string& name : folder.entries())
      if (name.rfind("p.Json.corrupt-", 0) == 0) names.push_back(name);
    return names;
  }

  // Declared first because members start in declaration order, and defaultPath and profilePath
  // call folder.file while they are built.
  TempFolder folder;
  std::string defaultPath = folder.file("keyboard.Json");
  std::string profilePath = folder.file("p.Json");
  // Notices gather in this object until TakeNotices empties it.
  CBasicProfiledata data;
};

// A missing file and a zero-byte file both count as a first use: the defaults are written under
// the listed identity, nothing is kept aside and no notice is raised.
TEST_F(ProfileRepairTest, MissingOrEmptyProfileIsWrittenWithItsIdentityAndNoNotice) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "missing");
    // Removed on each pass so the file written by the previous pass does not carry over into the
    // "missing" case.
    fs::remove(profilePath);
    if (empty) writeFile(profilePath, "");
    EXPECT_EQ(data.LoadSection(profilePath), defaultSection());
    EXPECT_EQ(loadFile(profilePath), documentOf(defaultSection()));
    EXPECT_TRUE(keptAside().empty());
    EXPECT_TRUE(data.TakeNotices().empty()) << "nothing of the user's was lost";
  }
}

struct DamagedCase {
  const char* name;
  const char* bytes;
  const char* keptKeys;  // what the repaired file keeps besides its identity and "Device"
};

// The first four cases cannot be read as one object, so nothing of them survives; the last two
// parse but have no usable Device, so an unrelated member such as Notes carries over while "Old"
// gives way to the listed name.
TEST_F(ProfileRepairTest, DamagedProfileIsKeptAsideAndRepairedUnderItsListedName) {
  const std::vector<DamagedCase> cases = {
      {"not json", "profilename=Work", "{}"},
      {"cut short", R"({"profilename":"Work","Device":[{"LightInfo":{"Light")", "{}"},
      {"trailing content", R"({"Device":[{"LightInfo":{}}]} {"Device":[]})", "{}"},
      {"array at the top", "[1,2]", "{}"},
      {"Device is no array", R"({"profilename":"Old","Device":5,"Notes":1})", R"({"Notes":1})"},
      {"section is no object", R"({"profilename":"Old","Device":["x"],"Notes":1})", R"({"Notes":1})"},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Copies left by the previous case are cleared so the count below sees only this case's copy.
    for (const std::string& name : keptAside()) fs::remove(folder.file(name));
    writeFile(profilePath, c.bytes);

    EXPECT_EQ(data.LoadSection(profilePath), defaultSection());
    const std::vector<std::string> aside = keptAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(folder.file(aside[0])), c.bytes) << "the user's file must survive byte for byte";
    // Built from the surviving keys overlaid with a fresh document; for "Device is no array" that
    // gives {"Notes":1,"profilename":"Work","profileUUID":"p","Device":[defaults]}.
    Json::Value expected = parse(c.keptKeys);
    for (const std::string& key : documentOf(defaultSection()).getMemberNames())
      expected[key] = documentOf(defaultSection())[key];
    EXPECT_EQ(loadFile(profilePath), expected);

    // TakeNotices empties the queue, so every case starts without notices; keptAs gives the user
    // the path of the copy.
    const std::vector<ProfileNotice> notices = data.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::Repaired);
    EXPECT_EQ(notices[0].path, profilePath);
    EXPECT_EQ(notices[0].profileName, "Work");
    EXPECT_EQ(notices[0].keptAs, folder.file(aside[0]));
  }
}

// With the list unreadable no name is listed for "p", so the repaired document keeps the name
// found in the damaged file.
TEST_F(ProfileRepairTest, AProfileTheListDoesNotNameKeepsTheNameItHad) {
  writeFile(folder.file("ProfileList.ini"), "{ broken");
  writeFile(profilePath, R"({"profilename":"Old","Device":5})");
  data.LoadSection(profilePath);
  EXPECT_EQ(loadFile(profilePath), documentOf(defaultSection(), "Old"));
}

// The load writes the defaults; the file is then damaged behind the object's back, and Save still
// keeps that damage aside before writing over it.
TEST_F(ProfileRepairTest, SaveOverAFileDamagedSinceTheLoadKeepsItAside) {
  data.LoadSection(profilePath);
  writeFile(profilePath, "{ broken");
  ASSERT_TRUE(data.Save());
  ASSERT_EQ(keptAside().size(), 1u);
  EXPECT_EQ(readFile(folder.file(keptAside()[0])), "{ broken");
  EXPECT_EQ(loadFile(profilePath), documentOf(defaultSection()));
  const std::vector<ProfileNotice> notices = data.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Kind::Repaired);
}

// Files that cannot be read, made so in ways that stop root too.
struct UnreadableCase {
  const char* name;
  // make turns a path into the unreadable thing; unchanged confirms afterwards that the program
  // left it exactly so.
  std::function<void(const std::string&)> make;
  std::function<bool(const std::string&)> unchanged;
};

// A FIFO, a folder holding a file, and a regular file one byte over kMaxJsonFileBytes; a
// function-local static builds the list once.
const std::vector<UnreadableCase>& unreadableCases() {
  static const std::vector<UnreadableCase> cases = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       [](const std::string& p) { return fs::is_fifo(p); }},
      {"folder",
       [](const std::string& p) {
         fs::create_directory(p);
         // The file inside lets unchanged prove the folder was neither replaced nor emptied.
         writeFile(p + "/inside", "x");
       },
       [](const std::string& p) { return fs::is_directory(p) && readFile(p + "/inside") == "x"; }},
      {"over the size limit",
       [](const std::string& p) {
         writeFile(p, R"({"Device":[{"LightInfo":{"Light":1}}]})");
         // The file is extended to one byte past the limit; unchanged later checks that this size
         // is still there.
         fs::resize_file(p, kMaxJsonFileBytes + 1);
       },
       [](const std::string& p) { return fs::file_size(p) == kMaxJsonFileBytes + 1; }},
  };
  return cases;
}

// After an unreadable load the defaults serve reads but are never saved, even after an edit, and
// saving stays refused when the file turns readable until LoadSection runs again.
TEST_F(ProfileRepairTest, AnUnreadableProfileIsLeftAloneAndTakesNoSaveUntilItIsLoadedAgain) {
  for (const UnreadableCase& c : unreadableCases()) {
    SCOPED_TRACE(c.name);
    // remove_all because the previous case may have left a folder at this path.
    fs::remove_all(profilePath);
    c.make(profilePath);

    EXPECT_EQ(data.LoadSection(profilePath), defaultSection()) << "the defaults stand in";
    EXPECT_FALSE(data.Save());
    LightInfo info = data.ReadLightInfo();
    info.light = 1;
    data.WriteLightInfo(info);
    EXPECT_FALSE(data.Save());
    EXPECT_TRUE(c.unchanged(profilePath));
    EXPECT_TRUE(keptAside().empty());
    const std::vector<ProfileNotice> notices = data.TakeNotices();
    ASSERT_EQ(notices.size(), 1u) << "one notice for the file, however often it is saved";
    EXPECT_EQ(notices[0].kind, Kind::Unreadable);
    EXPECT_EQ(notices[0].path, profilePath);

    // Readable again, the stand-in is still not written over the user's settings.
    fs::remove_all(profilePath);
    writeFile(profilePath, R"({"Device":[{"LightInfo":{"Light":3}}]})");
    EXPECT_FALSE(data.Save());
    EXPECT_EQ(loadFile(profilePath)["Device"][0]["LightInfo"]["Light"], 3);
    // Whatever the refused save reported is discarded so the check at the end counts only what
    // follows.
    data.TakeNotices();
    // A fresh load takes in Light 3 from the file and lets saving happen again.
    data.LoadSection(profilePath);
    info = data.ReadLightInfo();
    info.speed = 2;
    data.WriteLightInfo(info);
    EXPECT_TRUE(data.Save());
    // The saved file keeps Light 3 from disk and adds Speed 2 from the edit.
    EXPECT_EQ(loadFile(profilePath)["Device"][0]["LightInfo"]["Light"], 3);
    EXPECT_EQ(loadFile(profilePath)["Device"][0]["LightInfo"]["Speed"], 2);
    EXPECT_TRUE(data.TakeNotices().empty());
  }
}

// The file turns into a FIFO after a good load; Save fails, leaves the FIFO in place and reports
// it as Unreadable.
TEST_F(ProfileRepairTest, SaveToAFileThatBecameUnreadableFailsAndLeavesIt) {
  data.LoadSection(profilePath);
  // The load's notices are drained so the count below counts only the save's.
  data.TakeNotices();
  fs::remove(profilePath);
  ASSERT_EQ(::mkfifo(profilePath.c_str(), 0600), 0);
  EXPECT_FALSE(data.Save());
  EXPECT_TRUE(fs::is_fifo(profilePath));
  const std::vector<ProfileNotice> notices = data.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Kind::Unreadable);
}

// Save creates the missing parent folders again; the identity it writes still uses "p" from the
// file stem.
TEST_F(ProfileRepairTest, SaveRecreatesTheUserFolderDeletedMeanwhile) {
  const std::string inner = folder.file("user/keyboard/p.Json");
  fs::create_directories(folder.file("user/keyboard"));
  data.SetProfilePath(inner);
  data.LoadSection(inner);
  fs::remove_all(folder.file("user"));
  ASSERT_TRUE(data.Save());
  EXPECT_EQ(loadFile(inner)["Device"][0], defaultSection());
  EXPECT_EQ(loadFile(inner)["profileUUID"], "p");
}

// The listener runs once for each batch of notices, where a batch begins with the first notice
// after a take; a repeated failure in the same batch adds neither a notice nor a call.
TEST_F(ProfileRepairTest, FailedSavesGiveOneNoticeAndOneCallPerBatch) {
  int calls = 0;
  data.SetNoticeListener([&] { ++calls; });
  // A folder that cannot be made: a file stands where it would be.
  writeFile(folder.file("blocked"), "");
  const std::string path = folder.file("blocked/p.Json");
  data.SetProfilePath(path);
  data.LoadSection(path);
  EXPECT_FALSE(data.Save());
  EXPECT_FALSE(data.Save());
  EXPECT_EQ(calls, 1);
  const std::vector<ProfileNotice> notices = data.TakeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Kind::NotSaved);
  EXPECT_EQ(notices[0].path, path);

  EXPECT_FALSE(data.Save());
  EXPECT_EQ(calls, 2) << "a new batch after the take";
  // A copy of the object starts with no notices of its own.
  CBasicProfiledata copy = data;
  EXPECT_TRUE(copy.TakeNotices().empty()) << "notices stay with the object that caused them";
}

// keepAside moves the file to path + suffix + "-" + time name, adds "-2", "-3" and so on while
// that name is taken, and returns nothing for a missing source.
TEST(KeptCopies, NamesNeverCollideAndNothingIsReplaced) {
  TempFolder folder;
  const std::string path = folder.file("ProfileList.ini");
  const auto when = std::chrono::system_clock::now();
  // Written in advance so the first keepAside finds the plain stem taken and must number its copy.
  const std::string stem = path + ".broken-" + formatTimeName(when);
  writeFile(stem, "older copy");

  std::vector<std::string> kept;
  for (const char* text : {"first", "second"}) {
    writeFile(path, text);
    const std::optional<std::string> aside = keepAside(path, ".broken", when);
    ASSERT_TRUE(aside.has_value());
    EXPECT_EQ(readFile(*aside), text);
    EXPECT_FALSE(fs::exists(path));
    kept.push_back(*aside);
  }
  // The stem is taken, so "first" goes to "-2", and "second", made with the same time, goes to
  // "-3".
  EXPECT_EQ(kept, (std::vector<std::string>{stem + "-2", stem + "-3"}));
  EXPECT_EQ(readFile(stem), "older copy");
  // Without the time argument; an absent file yields no copy.
  EXPECT_FALSE(keepAside(folder.file("absent"), ".broken").has_value());
}

}  // namespace
}  // namespace zarvix::profile
