/*
 * Reads Language.config through the JSON file store and turns its "Language" array into entries
 * kept in file order, so a position is a language index. It then finds the saved language's index
 * by ID, decides whether a switch rebuilds the fonts, and holds the fixed font table. Parsing
 * fails only on the whole file: a bad element gives an empty entry, and a missing field gives an
 * empty string or 0.
 */
#include "shell/language_list.h"

#include "core/debug_log.h"
#include "profile/json_fields.h"
#include "profile/json_file_store.h"

#include <json/json.h>


namespace zarvix::shell {
namespace {

// Language.config is a small file; anything larger is not ours.
constexpr std::size_t kMaxLanguageConfigBytes = 1 << 20;

std::string stringMember(const Json::Value& object, const char* key) {
  return profile::readString(profile::field(object, key), key);
}

// An ID is an integer; a fraction or a number beyond 64 bits names no language.
int64_t languageId(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  // A missing or null ID reads as 0 without a log line; only a value of another type is logged.
  if (!value.isNull()) ZARVIX_DEBUG_LOG("Language.config: a \"Language_ID\" that is no 64-bit integer reads as 0");
  return 0;
}

}  // namespace

std::optional<LanguageList> parseLanguageList(const std::string& text) {
  const Json::Value root = profile::JsonFileStore().Parse(text);
  if (!root.isObject()) return std::nullopt;
  const Json::Value& languages = profile::field(root, "Language");
  if (!languages.isArray()) return std::nullopt;
  LanguageList list;
  for (const Json::Value& element : languages) {
    LanguageEntry entry;
    if (element.isObject()) {
      entry.name = stringMember(element, "Language_name");
      entry.file = stringMember(element, "Language_file");
      entry.text = stringMember(element, "Language_text");
      entry.id = languageId(profile::field(element, "Language_ID"));
    }
    list.push_back(std::move(entry));
  }
  return list;
}

std::optional<LanguageList> loadLanguageList(const std::string& path) {
  // Read without blocking, so a FIFO in its place cannot stall the start.
  const profile::TextRead read = profile::JsonFileStore().ReadFile(path);
  // An oversized file is refused even when it was read; only a missing file goes unlogged.
  if (read.status != profile::ReadStatus::Ok || read.text.size() > kMaxLanguageConfigBytes) {
    if (read.status != profile::ReadStatus::Missing) ZARVIX_DEBUG_LOG("Language.config not read: " + read.reason);
    return std::nullopt;
  }
  return parseLanguageList(read.text);
}

// With storedId empty it looks for 520. For IDs [520, 7]: nothing stored gives 0, a stored 7 gives
// 1, and a stored 9 gives 0. With duplicate IDs the first one wins.
int savedLanguageIndex(std::optional<int64_t> storedId, const std::optional<LanguageList>& list) {
  const int64_t id = storedId.value_or(kDefaultLanguageId);
  if (!list) return 0;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].id == id) return static_cast<int>(i);
  return 0;
}

bool languageSwitchRebuildsFonts(int currentIndex, int newIndex) {
  // For example, 3 to 2 rebuilds, 3 to 4 does not, and any switch from -1 does.
  auto ownFace = [](int index) { return index == 0 || index == 2 || index == 15; };
  return ownFace(newIndex) || currentIndex == -1 || ownFace(currentIndex);
}

const std::vector<UiFontSpec>& uiFontTable() {
  // The id -1 row becomes the default font and the other rows are added under their ids.
  static const std::vector<UiFontSpec> table = {
      {-1, 14, false, false}, {0, 15, false, false}, {1, 14, false, true},  {2, 18, false, false},
      {3, 30, false, false},  {4, 16, false, false}, {5, 20, false, false}, {6, 22, false, false},
      {7, 14, false, false},  {8, 12, false, false}, {9, 11, false, false}, {10, 10, false, false},
      {11, 28, false, false}, {50, 18, true, false},
  };
  return table;
}

}  // namespace zarvix::shell
