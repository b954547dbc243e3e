/*
 * Tests systemLanguageId, which reads variables through a lookup function, so each case supplies
 * its own map instead of the process environment. The first non-empty variable among LANGUAGE,
 * LC_ALL, LC_MESSAGES and LANG decides the language. It gives Chinese only for a "zh" language
 * part, in any case and with any territory or charset, and English for everything else, including
 * no variables at all. A LANGUAGE value whose first entry is empty still wins over LANG.
 */
#include "shell/system_language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zarvix::shell {
namespace {

TEST(SystemLanguage, FollowsTheFirstSetLocaleVariable) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    Environment environment;
    int64_t id;
  };
  const Case cases[] = {
      {{}, kEnglishLanguageId},
      {{{"LANG", "zh_CN.UTF-8"}}, kChineseLanguageId},
      {{{"LANG", "en_US.UTF-8"}}, kEnglishLanguageId},
      {{{"LANG", "C.UTF-8"}}, kEnglishLanguageId},
      {{{"LANG", "zh"}}, kChineseLanguageId},
      {{{"LANG", "zh_TW.Big5"}}, kChineseLanguageId},
      {{{"LANG", "ZH_CN"}}, kChineseLanguageId},
      {{{"LANG", "zu_ZA.UTF-8"}}, kEnglishLanguageId},
      {{{"LANG", "zha_CN"}}, kEnglishLanguageId},  // Zhuang, not Chinese
      // The earlier variable wins: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
      {{{"LANGUAGE", "en_GB:zh_CN"}, {"LC_ALL", "zh_CN.UTF-8"}}, kEnglishLanguageId},
      {{{"LANGUAGE", "zh_CN:en_GB"}, {"LANG", "en_US.UTF-8"}}, kChineseLanguageId},
      {{{"LC_ALL", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, kChineseLanguageId},
      {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, kEnglishLanguageId},
      // Set but empty counts as unset.
      {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "zh_SG.UTF-8"}}, kChineseLanguageId},
      {{{"LANGUAGE", ":zh_CN"}, {"LANG", "en_US.UTF-8"}}, kEnglishLanguageId},
  };
  for (const Case& c : cases) {
    // A name missing from the map looks up as an empty string, which the function treats the same
    // as a variable set to "".
    const auto lookup = [&](const char* name) {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? std::string() : it->second;
    };
    std::string shown;
    // Lists the case's variables, in the map's alphabetical order, so that a failure shows which
    // input it came from.
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    EXPECT_EQ(systemLanguageId(lookup), c.id) << shown;
  }
}

}  // namespace
}  // namespace zarvix::shell
