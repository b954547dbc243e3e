/*
 * Picks the interface language id from the environment's message locale, read through a lookup
 * that callers can swap out.
 */
#include "shell/system_language.h"

#include <cctype>
#include <cstdlib>

namespace zarvix::shell {

std::string processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string messageLocale(const EnvironmentLookup& environment) {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    // A null lookup makes every variable empty, so the result is an empty locale and then English.
    std::string value = environment ? environment(name) : std::string();
    // LANGUAGE is a list of preferences: the first one counts.
    if (std::string(name) == "LANGUAGE") value = value.substr(0, value.find(':'));
    // A variable that is set but empty, or a LANGUAGE that starts with ':', falls through to the
    // next name.
    if (!value.empty()) return value;
  }
  return {};
}

int64_t systemLanguageId(const EnvironmentLookup& environment) {
  const std::string locale = messageLocale(environment);
  // Only "zh" followed by nothing or a non-letter counts, so "zh_CN.UTF-8" and "ZH" are Chinese
  // while "zha" and "C" are English.
  const bool chinese = locale.size() >= 2 && std::tolower(static_cast<unsigned char>(locale[0])) == 'z' &&
                       std::tolower(static_cast<unsigned char>(locale[1])) == 'h' &&
                       (locale.size() == 2 || !std::isalpha(static_cast<unsigned char>(locale[2])));
  return chinese ? kChineseLanguageId : kEnglishLanguageId;
}

}  // namespace zarvix::shell
