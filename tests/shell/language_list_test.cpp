/*
 * Tests the language list read from a JSON document whose "Language" array holds entries with
 * name, file, ID and display text. parseLanguageList refuses documents of another shape but keeps
 * broken entries in place with default fields, and loadLanguageList reads the document from a
 * file. savedLanguageIndex turns a stored ID into a list position, and languageSwitchRebuildsFonts
 * decides from two numbers whether the font table is rebuilt.
 */
#include "shell/language_list.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace zarvix::shell {
namespace {

// IDs deliberately in another order than the positions.
constexpr const char* kThreeLanguages = R"({"Language": [
  {"Language_name": "cn", "Language_file": "lan_cn.xml", "Language_ID": 2052, "Language_text": "简体中文"},
  {"Language_name": "en", "Language_file": "lan_en.xml", "Language_ID": 520, "Language_text": "English"},
  {"Language_name": "de", "Language_file": "lan_de.xml", "Language_ID": 7, "Language_text": "Deutsch"}
]})";

TEST(LanguageList, ParsesInFileOrder) {
  auto list = parseLanguageList(kThreeLanguages);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].name, "cn");
  EXPECT_EQ((*list)[0].file, "lan_cn.xml");
  EXPECT_EQ((*list)[0].text, "简体中文");
  // IDs 520 and 7 sit at positions 1 and 2, so ID and position are checked apart.
  EXPECT_EQ((*list)[1].id, 520);
  EXPECT_EQ((*list)[2].id, 7);
}

TEST(LanguageList, RefusesWhatIsNotALanguageList) {
  // Empty text, bad JSON, a top-level array, a non-array "Language", a missing key and truncated
  // JSON all give nothing.
  for (const char* text : {"", "not json", "[1,2]", R"({"Language": 5})", R"({"Other": []})", "{\"Language\": ["}) {
    EXPECT_FALSE(parseLanguageList(text)) << text;
  }
  // A broken element keeps its place so the indices of the others do not move.
  auto list = parseLanguageList(R"({"Language": [5, {"Language_ID": "x", "Language_name": 3},
                                                 {"Language_ID": 9}]})");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1].id, 0);
  EXPECT_EQ((*list)[1].name, "");
  EXPECT_EQ((*list)[2].id, 9);
}

TEST(LanguageList, HostileIdsAndNamesReadAsDefaultsWithoutThrowing) {
  const struct {
    const char* value;
    int64_t id;
    std::string name;
  } cases[] = {
      {"1e19", 0, ""},  // beyond 64 bits: once an exception that left the start half done
      {"-1e19", 0, ""},
      {"18446744073709551615", 0, ""},
      {"-5", -5, ""},
      {"3.7", 0, ""},
      {"4.0", 4, ""},
      {"\"text\"", 0, "text"},
      {"[]", 0, ""},
      {"{}", 0, ""},
      {"null", 0, ""},
      {"true", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The same value goes into both ID and name, so one case checks both readers.
    const std::string text = std::string(R"({"Language": [{"Language_ID": )") + c.value +
                             R"(, "Language_name": )" + c.value + R"(, "Language_file": "lan_en.xml"}]})";
    std::optional<LanguageList> list;
    ASSERT_NO_THROW(list = parseLanguageList(text));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].id, c.id);
    EXPECT_EQ((*list)[0].name, c.name);
    EXPECT_EQ((*list)[0].file, "lan_en.xml");
  }
}

TEST(LanguageList, AFifoInPlaceOfTheFileIsNothingAndDoesNotBlock) {
  const std::string path = ::testing::TempDir() + "Language-fifo.config";
  std::remove(path.c_str());
  // Opening a FIFO for reading waits for a writer, and none comes; the load must return nothing
  // instead.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(loadLanguageList(path));
  std::remove(path.c_str());
}

TEST(LanguageList, LoadsFromFileAndMissingFileIsNothing) {
  std::string path = ::testing::TempDir() + "Language.config";
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // loaded.
    std::ofstream(path) << kThreeLanguages;
  }
  auto list = loadLanguageList(path);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 3u);
  std::remove(path.c_str());
  EXPECT_FALSE(loadLanguageList(path));
}

TEST(LanguageList, SavedIndexFollowsTheStoredId) {
  auto list = parseLanguageList(kThreeLanguages);
  struct Case {
    std::optional<int64_t> stored;
    bool haveList;
    int index;
  } cases[] = {
      {2052, true, 0},
      {7, true, 2},              // the ID is remembered, the program works with the position
      {std::nullopt, true, 1},   // nothing stored: the default ID, found at position 1
      {12345, true, 0},          // an ID that matches nothing selects the first language
      {7, false, 0},             // no readable Language.config
  };
  for (const auto& c : cases) {
    // A stored ID gives its position, and nothing stored gives position 1, where ID 520 sits. An
    // unknown ID or a missing list gives 0.
    EXPECT_EQ(savedLanguageIndex(c.stored, c.haveList ? list : std::nullopt), c.index)
        << (c.stored ? *c.stored : -1);
  }
}

TEST(LanguageList, FontTableIsRebuiltOnlyAroundLanguagesWithOwnFaces) {
  struct Case {
    int from, to;
    bool rebuild;
  } cases[] = {
      {5, 7, false}, {1, 3, false}, {5, 2, true}, {2, 5, true}, {-1, 1, true},
      {1, 0, true},  {0, 1, true},  {4, 15, true}, {15, 4, true},
  };
  // Only the switches 5 to 7 and 1 to 3 keep the font table; every other pair listed rebuilds it,
  // in both directions.
  for (const auto& c : cases)
    EXPECT_EQ(languageSwitchRebuildsFonts(c.from, c.to), c.rebuild) << c.from << " -> " << c.to;
}

}  // namespace
}  // namespace zarvix::shell
