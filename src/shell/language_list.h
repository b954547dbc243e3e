#pragma once

// The languages the program offers (Language.config) and the rules of switching
// between them. No UI here: the main window applies what these decide.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarvix::shell {

struct LanguageEntry {
  std::string name;  // handed to the resource manager as the current language
  std::string file;  // language text file, relative to the skin folder
  int64_t id = 0;    // what the settings store remembers
  std::string text;  // caption in the settings window's language list
};

// The order of the file is the language index used everywhere.
using LanguageList = std::vector<LanguageEntry>;

// Nothing when the file is missing or is not a JSON object with a "Language" array.
// Elements that are not objects keep their position with empty fields, so indices
// stay those of the file.
std::optional<LanguageList> loadLanguageList(const std::string& path);
std::optional<LanguageList> parseLanguageList(const std::string& text);

// The ID assumed when the settings store has none.
inline constexpr int64_t kDefaultLanguageId = 520;

// Index of the first language whose ID is the stored one; 0 when nothing is stored
// that matches or the list could not be read.
int savedLanguageIndex(std::optional<int64_t> storedId, const std::optional<LanguageList>& list);

// Languages with faces of their own: switching to or away from them rebuilds the
// font table (and so does the first switch, from -1).
bool languageSwitchRebuildsFonts(int currentIndex, int newIndex);

struct UiFontSpec {
  int id;  // -1: the default font
  int size;
  bool bold;
  bool underline;
};
const std::vector<UiFontSpec>& uiFontTable();

// One face for every entry; a free face that covers Latin and CJK scripts.
inline constexpr const char* kUiFontFace = "Noto Sans CJK SC";

}  // namespace zarvix::shell
