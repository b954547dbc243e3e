#pragma once

// The interface language when the user has not chosen one: the system's message locale.

#include <cstdint>
#include <functional>
#include <string>

namespace zarvix::shell {

inline constexpr int64_t kChineseLanguageId = 2052;
inline constexpr int64_t kEnglishLanguageId = 1033;

// Reads one environment variable; empty when it is unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;
std::string processEnvironment(const char* name);

// The first non-empty of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG.
std::string messageLocale(const EnvironmentLookup& environment);

// Chinese for a zh locale, English for anything else.
int64_t systemLanguageId(const EnvironmentLookup& environment = processEnvironment);

}  // namespace zarvix::shell
