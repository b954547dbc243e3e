#include "shell/language_list.h"

#include <json/json.h>

#include <fstream>
#include <sstream>

namespace zarvix::shell {
namespace {

// Language.config is a small file; anything larger is not ours.
constexpr std::streamsize kMaxLanguageConfigBytes = 1 << 20;

std::string stringMember(const Json::Value& object, const char* key) {
  const Json::Value& v = object[key];
  return v.isString() ? v.asString() : std::string();
}

}  // namespace

std::optional<LanguageList> parseLanguageList(const std::string& text) {
  Json::Value root;
  Json::Reader reader;
  if (!reader.parse(text, root, false) || !root.isObject()) return std::nullopt;
  const Json::Value& languages = root["Language"];
  if (!languages.isArray()) return std::nullopt;
  LanguageList list;
  for (const Json::Value& element : languages) {
    LanguageEntry entry;
    if (element.isObject()) {
      entry.name = stringMember(element, "Language_name");
      entry.file = stringMember(element, "Language_file");
      entry.text = stringMember(element, "Language_text");
      const Json::Value& id = element["Language_ID"];
      if (id.isIntegral()) entry.id = id.asInt64();
    }
    list.push_back(std::move(entry));
  }
  return list;
}

std::optional<LanguageList> loadLanguageList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(kMaxLanguageConfigBytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.gcount() > kMaxLanguageConfigBytes) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parseLanguageList(text);
}

int savedLanguageIndex(std::optional<int64_t> storedId, const std::optional<LanguageList>& list) {
  const int64_t id = storedId.value_or(kDefaultLanguageId);
  if (!list) return 0;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].id == id) return static_cast<int>(i);
  return 0;
}

bool languageSwitchRebuildsFonts(int currentIndex, int newIndex) {
  auto ownFace = [](int index) { return index == 0 || index == 2 || index == 15; };
  return ownFace(newIndex) || currentIndex == -1 || ownFace(currentIndex);
}

const std::vector<UiFontSpec>& uiFontTable() {
  static const std::vector<UiFontSpec> table = {
      {-1, 14, false, false}, {0, 15, false, false}, {1, 14, false, true},  {2, 18, false, false},
      {3, 30, false, false},  {4, 16, false, false}, {5, 20, false, false}, {6, 22, false, false},
      {7, 14, false, false},  {8, 12, false, false}, {9, 11, false, false}, {10, 10, false, false},
      {11, 28, false, false}, {50, 18, true, false},
  };
  return table;
}

}  // namespace zarvix::shell
