#include "shell/language_list.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ((*list)[1].id, 520);
  EXPECT_EQ((*list)[2].id, 7);
}

TEST(LanguageList, RefusesWhatIsNotALanguageList) {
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

TEST(LanguageList, LoadsFromFileAndMissingFileIsNothing) {
  std::string path = ::testing::TempDir() + "Language.config";
  {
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
  for (const auto& c : cases)
    EXPECT_EQ(languageSwitchRebuildsFonts(c.from, c.to), c.rebuild) << c.from << " -> " << c.to;
}

}  // namespace
}  // namespace zarvix::shell
