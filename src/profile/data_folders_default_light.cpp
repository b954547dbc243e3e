/*
 * Reads default_light.json into two nested lists indexed by lighting table. The field, item and
 * arraySize helpers turn missing keys and wrong types into null or zero, so a broken document
 * gives short or empty lists and nothing is thrown.
 */
#include "profile/data_folders_default_light.h"

#include "profile/data_folders.h"
#include "profile/json_fields.h"
#include "profile/json_file_store.h"

namespace zarvix::profile {

DefaultLightNames readDefaultLightNames(const Json::Value& document) {
  DefaultLightNames names;
  const Json::Value& effects = field(document, "DefaultLightName");
  // arraySize is 0 for a non-array, so that loop is skipped. An inner table that is not an array
  // still pushes an empty list, which keeps later tables at their own index.
  for (Json::ArrayIndex t = 0; t < arraySize(effects); ++t) {
    const Json::Value& table = item(effects, t);
    std::vector<DefaultLightName> list;
    for (Json::ArrayIndex i = 0; i < arraySize(table); ++i) {
      const Json::Value& entry = item(table, i);
      DefaultLightName name;
      name.name = readString(field(entry, "LightName"), "LightName");
      // A missing "visible" reads as true.
      name.visible = readBool(field(entry, "visible"), "visible", true);
      name.value = readInt32(field(entry, "value"), "value");
      list.push_back(std::move(name));
    }
    names.effects.push_back(std::move(list));
  }
  const Json::Value& areas = field(document, "AreaLightName");
  for (Json::ArrayIndex t = 0; t < arraySize(areas); ++t) {
    const Json::Value& table = item(areas, t);
    std::vector<std::string> list;
    for (Json::ArrayIndex i = 0; i < arraySize(table); ++i) list.push_back(readString(field(item(table, i), "LightName"), "LightName"));
    names.areas.push_back(std::move(list));
  }
  return names;
}

DefaultLightNames loadDefaultLightNames(const std::string& dataFolder) {
  if (dataFolder.empty()) return {};
  std::string folder = dataFolder;
  // Added here because the concatenation below needs the separator.
  if (folder.back() != '/') folder += '/';
  return readDefaultLightNames(JsonFileStore().Load(folder + kDefaultLightFileName));
}

}  // namespace zarvix::profile
