/*
 * Exercises JsonFileStore from the outside. Load parses one JSON document, tolerating comments, a
 * byte order mark and CRLF line ends, and yields null for anything else. Read reports why a file
 * did not load and whether it may be repaired. Store writes styled text through temporary sibling
 * files, keeps the replaced file's mode and clears stale temporaries of the same target.
 * NewTimeName hands out millisecond time stamps that do not repeat. Tests that touch files create
 * their own TempFolder.
 */
#include "profile/json_file_store.h"

#include "core/debug_log.h"
#include "profile_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <regex>

namespace zarvix::profile {
namespace {

using testing::TempFolder;
using testing::readFile;
using testing::writeFile;

// One Load input: the raw bytes written to disk and the text of the value they must load as.
// Expected is parsed by the same store, so its spacing does not matter.
struct LoadCase {
  const char* name;
  std::string bytes;
  const char* expected;  // styled text of the expected value; nullptr: null
};

TEST(JsonFileStoreLoad, ParsesDocumentsAndTurnsEverythingElseIntoNull) {
  // Only one complete document passes. A second document, trailing text or an unfinished document
  // all give null, and 100000 open brackets must come back as null too.
  const std::vector<LoadCase> cases = {
      {"comments", "// profile\n{ \"a\" : 1, /* kept */ \"b\" : [true, \"x\"] }\n", "{\"a\":1,\"b\":[true,\"x\"]}"},
      {"byte order mark", "\xEF\xBB\xBF{ \"a\" : 2 }", "{\"a\":2}"},
      {"windows line ends", "{\r\n  \"a\" : \"\xE9\x85\x8D\"\r\n}\r\n", "{\"a\":\"\xE9\x85\x8D\"}"},
      {"bare number", "5", "5"},
      {"empty", "", nullptr},
      {"only a byte order mark", "\xEF\xBB\xBF", nullptr},
      {"truncated", "{ \"a\" : [1, 2", nullptr},
      {"not json", "profile=1\n", nullptr},
      {"a second document after the first", "{\"a\":1}\n{\"b\":2}\n", nullptr},
      {"trailing garbage", "{\"a\":1} x", nullptr},
      {"deeper than the reader allows", std::string(100000, '['), nullptr},
  };
  TempFolder folder;
  JsonFileStore store;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case rewrites the same file, so each Load sees only the bytes of its own case.
    const std::string path = folder.file("doc.Json");
    writeFile(path, c.bytes);
    const Json::Value value = store.Load(path);
    if (c.expected == nullptr) {
      EXPECT_TRUE(value.isNull());
    } else {
      EXPECT_EQ(value, store.Parse(c.expected));
    }
  }
}

TEST(JsonFileStoreLoad, MissingDirectoryAndOversizedFilesReadAsNothing) {
  TempFolder folder;
  JsonFileStore store;
  EXPECT_TRUE(store.Load(folder.file("missing.Json")).isNull());
  // A directory path is no file to read and also loads as null.
  EXPECT_TRUE(store.Load(folder.path()).isNull());

  const std::string huge = folder.file("huge.Json");
  writeFile(huge, "{}");
  std::filesystem::resize_file(huge, kMaxJsonFileBytes + 1);  // sparse: costs no disk
  // One byte over kMaxJsonFileBytes is enough for ReadText to return an empty string, even though
  // the file begins with a valid {}.
  EXPECT_EQ(store.ReadText(huge), "");
}

// Only what was read and is no document may be repaired; what cannot be read is left alone.
TEST(JsonFileStoreRead, TellsWhatCanBeRepairedFromWhatCannotBeRead) {
  TempFolder folder;
  writeFile(folder.file("ok.Json"), "{\"a\":1}");
  writeFile(folder.file("empty.Json"), "");
  writeFile(folder.file("torn.Json"), "{\"a\":");
  writeFile(folder.file("two.Json"), "{} {}");
  writeFile(folder.file("huge.Json"), "{}");
  std::filesystem::resize_file(folder.file("huge.Json"), kMaxJsonFileBytes + 1);
  // A FIFO and a directory with profile-like names are neither missing nor documents, and both
  // must come out Unreadable.
  ASSERT_EQ(::mkfifo(folder.file("fifo.Json").c_str(), 0600), 0);
  std::filesystem::create_directory(folder.file("folder.Json"));
  struct Case {
    const char* name;
    ReadStatus status;
  };
  const Case cases[] = {
      {"ok.Json", ReadStatus::Ok},           {"missing.Json", ReadStatus::Missing},
      {"empty.Json", ReadStatus::Empty},     {"torn.Json", ReadStatus::Malformed},
      {"two.Json", ReadStatus::Malformed},   {"huge.Json", ReadStatus::Unreadable},
      {"fifo.Json", ReadStatus::Unreadable}, {"folder.Json", ReadStatus::Unreadable},
  };
  JsonFileStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonRead read = store.Read(folder.file(c.name));  // a FIFO must not block here
    // Status names are compared rather than enum values, so a failure prints a readable name for
    // each side.
    EXPECT_EQ(readStatusName(read.status), std::string(readStatusName(c.status)));
    // An Empty file, though read, is not counted as repairable; only Malformed is.
    EXPECT_EQ(read.repairable(), c.status == ReadStatus::Malformed);
    // Every status but Ok carries a reason text, and Ok carries none.
    EXPECT_EQ(read.reason.empty(), c.status == ReadStatus::Ok);
  }
}

TEST(JsonFileStoreRead, AFileWithoutReadPermissionIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  TempFolder folder;
  const std::string path = folder.file("locked.Json");
  writeFile(path, "{}");
  ::chmod(path.c_str(), 0);
  // With mode 0 the open fails even though the file exists and holds a valid document.
  EXPECT_EQ(JsonFileStore().Read(path).status, ReadStatus::Unreadable);
}

TEST(JsonFileStoreLoad, ReportsTheOpenResultOnEveryRead) {
  // Log lines go only to the capture buffer, which is cleared first so that only the two ReadText
  // calls below are compared.
  core::setDebugLogToStderr(false);
  core::setDebugLogCapture(true);
  core::clearDebugLog();
  TempFolder folder;
  writeFile(folder.file("a.Json"), "{}");
  JsonFileStore store;
  store.ReadText(folder.file("a.Json"));
  store.ReadText(folder.file("missing.Json"));
  const std::vector<std::string> lines = core::debugLogLines();
  // Capture is switched off before the expectation, so later tests do not keep collecting lines.
  core::setDebugLogCapture(false);
  // There is one line per ReadText call, in call order. Each line ends in the open result: 0 for
  // the existing file and 2 for the missing one.
  EXPECT_THAT(lines, ::testing::ElementsAre("readjsonFile 错误吗：：0", "readjsonFile 错误吗：：2"));
}

TEST(JsonFileStoreStore, WritesStyledTextThatLoadsBack) {
  TempFolder folder;
  JsonFileStore store;
  // The value mixes multi-byte UTF-8, an unsigned value above the signed 32-bit range, a negative
  // number and an empty object, so formatting and number types are both checked on the way back.
  const Json::Value value = store.Parse(R"({
    "profilename" : "配置 ü",
    "Device" : [ { "KeyList" : [ { "Assignment" : 2097193 } ], "Big" : 4294967295, "Neg" : -13 } ],
    "Empty" : {}
  })");
  Json::Value odd = value;
  // The explicit length keeps the bytes after the embedded NUL in the member name, which a plain C
  // string argument would cut off.
  odd[std::string("nul\0in key", 11)] = 1;
  // Bytes that are not valid UTF-8 must also come back unchanged after Store and Load.
  odd["bytes"] = std::string("\xFF\xFE not UTF-8");
  const std::string path = folder.file("doc.Json");
  ASSERT_TRUE(store.Store(folder.file("odd.Json"), odd));
  EXPECT_EQ(store.Load(folder.file("odd.Json")), odd) << "names and bytes come back as they were";
  // The odd file is removed so the listing at the end expects doc.Json alone.
  std::filesystem::remove(folder.file("odd.Json"));

  ASSERT_TRUE(store.Store(path, value));
  const std::string text = readFile(path);
  // The file holds exactly what styledText produces, so spacing and key order follow that
  // function.
  EXPECT_EQ(text, styledText(value));
  // Top-level members sit on their own lines, indented by three spaces.
  EXPECT_THAT(text, ::testing::HasSubstr("\n   \"Device\" :"));
  EXPECT_THAT(text, ::testing::HasSubstr("\"配置 ü\"")) << "UTF-8 is written as it is";
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(store.Load(path), value);
  // No temporary sibling from either Store is left in the folder after success.
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"doc.Json"}) << "temporary file left behind";
}

TEST(JsonFileStoreStore, KeepsThePermissionsOfTheFileItReplaces) {
  TempFolder folder;
  const std::string path = folder.file("doc.Json");
  writeFile(path, "{}");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(JsonFileStore().Store(path, Json::Value(1)));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Store replaced the file, yet its mode must still be 0640. The 07777 mask drops the file type
  // bits of st_mode.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(JsonFileStoreStore, FailsWithoutCreatingAnythingWhenTheFolderIsMissing) {
  TempFolder folder;
  // With the parent folder missing, Store returns false and creates neither the folder nor a
  // temporary file.
  EXPECT_FALSE(JsonFileStore().Store(folder.file("gone/doc.Json"), Json::Value(1)));
  EXPECT_TRUE(folder.entries().empty());
}

// A crashed write leaves its temporary file; the next write of the same target removes it
// once its process is gone and it is old enough not to be a write in progress elsewhere.
TEST(JsonFileStoreStore, RemovesTheTemporaryFilesOfCrashedWritesOfTheSameTarget) {
  // A child that exits at once and is reaped by waitpid gives a process id with no running process
  // behind it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(::getpid());
  // The parent of the test process is still running, so its id marks a writer that is alive.
  const std::string alive = std::to_string(::getppid());

  struct Sibling {
    std::string name;
    bool old;
    bool removed;
  };
  // Names follow .<target>.<pid>-<number>.tmp. Only the first entry matches the target, names a
  // dead process, has a numeric counter and is old, so it alone is removed. The last four show
  // that a non-numeric counter, a missing pid, a missing leading dot and a corrupt backup are not
  // taken for temporaries.
  const std::vector<Sibling> siblings = {
      {".doc.Json." + dead + "-0.tmp", true, true},
      {".doc.Json." + dead + "-1.tmp", false, false},   // may be a write in progress elsewhere
      {".doc.Json." + self + "-2.tmp", true, false},    // this process's own
      {".doc.Json." + alive + "-3.tmp", true, false},   // its writer still runs
      {".other.Json." + dead + "-0.tmp", true, false},  // another target's
      {".doc.Json." + dead + "-x.tmp", true, false},
      {".doc.Json.tmp", true, false},
      {"doc.Json." + dead + "-0.tmp", true, false},
      {"doc.Json.corrupt-2024_03_05_07_08_09_045", true, false},
  };
  TempFolder folder;
  const std::string path = folder.file("doc.Json");
  writeFile(path, "{}");
  for (const Sibling& sibling : siblings) {
    // Each sibling holds an unfinished document, as a crashed write would leave.
    writeFile(folder.file(sibling.name), "{\"a\":");
    if (!sibling.old) continue;
    // Access and modification times are set 120 seconds back, which counts as old. Siblings left
    // at the current time count as possibly in progress.
    const timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.file(sibling.name).c_str(), times, 0), 0);
  }
  // A single Store of the target does the whole cleanup.
  ASSERT_TRUE(JsonFileStore().Store(path, Json::Value(1)));
  for (const Sibling& sibling : siblings)
    EXPECT_EQ(std::filesystem::exists(folder.file(sibling.name)), !sibling.removed) << sibling.name;
}

TEST(JsonFileStoreTimeName, FormatsLocalTimeWithPaddedFields) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  // tm_mon counts from zero, so 2 appears as 03 in the name.
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  // The value -1 lets mktime decide daylight saving, so the instant matches these local fields in
  // any zone.
  local.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(45);
  // Fields are joined by underscores and padded: the year to four digits, the others to two, and
  // the 45 milliseconds to three.
  EXPECT_EQ(formatTimeName(when), "2024_03_05_07_08_09_045");
  // Without arguments NewTimeName uses the current time, so only the shape of the name can be
  // checked.
  EXPECT_TRUE(std::regex_match(JsonFileStore().NewTimeName(), std::regex(R"(\d{4}(_\d{2}){5}_\d{3})")));
}

TEST(JsonFileStoreTimeName, NeverRepeatsAName) {
  using std::chrono::milliseconds;
  JsonFileStore store;
  // A fixed instant stands for two calls within one millisecond, or a clock set back.
  const auto t = std::chrono::system_clock::from_time_t(1000000000) + milliseconds(500);
  // An empty folder skips the folder check. The store remembers the last name it issued, so the
  // same instant gives t, then t+1 ms, then t+2 ms.
  const std::string first = store.NewTimeName({}, t);
  EXPECT_EQ(first, formatTimeName(t));
  EXPECT_EQ(store.NewTimeName({}, t), formatTimeName(t + milliseconds(1)));
  EXPECT_EQ(store.NewTimeName({}, t), formatTimeName(t + milliseconds(2)));
}

TEST(JsonFileStoreTimeName, SkipsNamesThatTheFolderAlreadyUses) {
  using std::chrono::milliseconds;
  TempFolder folder;
  const auto t = std::chrono::system_clock::from_time_t(1050000000);
  // A profile and a macro from an earlier run, when the clock showed the same time.
  writeFile(folder.file(formatTimeName(t) + ".Json"), "{}");
  writeFile(folder.file(formatTimeName(t + milliseconds(1)) + ".mac"), "{}");
  // A name counts as taken whatever its extension. Both t (.Json) and t+1 ms (.mac) are skipped,
  // and t+2 ms is returned.
  EXPECT_EQ(JsonFileStore().NewTimeName(folder.path(), t), formatTimeName(t + milliseconds(2)));
}

}  // namespace
}  // namespace zarvix::profile
