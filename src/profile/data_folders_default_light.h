#pragma once

// "default_light.json" in the program data folder: the names of the built-in lighting
// effects per lighting table ("DefaultLightName") and of the area effects
// ("AreaLightName"). Absent keys or elements of the wrong type leave the lists empty.

#include <json/json.h>

#include <string>
#include <vector>

namespace zarvix::profile {

struct DefaultLightName {
  std::string name;    // "LightName"
  bool visible = true;  // "visible"; only an explicit false (or 0) hides an effect, text does not
  int value = 0;        // "value"
};

struct DefaultLightNames {
  std::vector<std::vector<DefaultLightName>> effects;  // by lighting table index
  std::vector<std::vector<std::string>> areas;         // by lighting table index
};

DefaultLightNames readDefaultLightNames(const Json::Value& document);
// Reads <dataFolder>default_light.json; empty lists when it is missing or broken.
DefaultLightNames loadDefaultLightNames(const std::string& dataFolder);

}  // namespace zarvix::profile
