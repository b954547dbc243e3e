/*
 * Reads and writes the keyboard's system settings and custom light colour groups in section_,
 * caching each value read or written in the member the getters return. Reads go through the
 * null-tolerant field/item helpers and the table-driven readFields. Writes go through
 * objectField/arrayItem, which create missing containers, and writeFields. ReadCustomLightColors
 * is the one reader that also writes, filling absent groups and entries with zeros.
 */
#include "profile/keyboard_profile_data.h"

#include "profile/json_fields.h"
#include "profile/record_fields.h"

#include <algorithm>

namespace zarvix::profile {

namespace {

using StageField = RecordField<KeyboardSystemStages, uint16_t>;
// The flag entries are bounded to 0..1 and the option entries to 0..kKeyboardOptionCount-1;
// "Repeat" carries no explicit max.
constexpr StageField kSystemStageFields[] = {
    {"Repeat", &KeyboardSystemStages::repeat},
    {.key = "RepeatDelay", .member = &KeyboardSystemStages::repeatDelay, .max = kKeyboardOptionCount - 1},
    {.key = "Key6Flag", .member = &KeyboardSystemStages::key6Flag, .max = 1},
    {.key = "PollingRate", .member = &KeyboardSystemStages::pollingRate, .max = kKeyboardOptionCount - 1},
    {.key = "WFlag", .member = &KeyboardSystemStages::wFlag, .max = 1},
    {.key = "WinFlag", .member = &KeyboardSystemStages::winFlag, .max = 1},
};

using ColorField = RecordField<CustomLightColor, uint8_t>;
constexpr ColorField kColorFields[] = {
    {"Red", &CustomLightColor::red},
    {"Green", &CustomLightColor::green},
    {"Blue", &CustomLightColor::blue},
    {"Alpha", &CustomLightColor::alpha},
};

// Guards every access by group index, so a negative or too large group never creates array slots.
bool validGroup(int group) { return group >= 0 && group < kMaxCustomGroups; }

}  // namespace

KeyboardSystemStages CKeyboardProfiledata::ReadKeyboardSystemStages() {
  KeyboardSystemStages stages;
  readFields(field(section_, "SystemStages"), kSystemStageFields, stages);
  systemStages_ = stages;
  return stages;
}

void CKeyboardProfiledata::WriteKeyboardSystemStages(const KeyboardSystemStages& stages) {
  systemStages_ = stages;
  writeFields(objectField(section_, "SystemStages"), kSystemStageFields, stages);
}

std::vector<CustomLightColor> CKeyboardProfiledata::ReadCustomLightColors(int group, int count) {
  // A count of -5 gives 0 colours; a count above kMaxLightPoints is cut to kMaxLightPoints.
  const std::size_t n = static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(kMaxLightPoints)));
  std::vector<CustomLightColor> colors(n);
  if (validGroup(group)) {
    const Json::Value& existing = item(field(field(section_, "CustomLightMode"), "LightColorInfo"),
                                       static_cast<Json::ArrayIndex>(group));
    // Missing groups and entries are created with zeros, so the next save keeps them.
    Json::Value* groupArray = nullptr;
    // Creates the group array only at the first missing entry, so reading a complete group leaves
    // section_ unchanged. The reference is looked up once and reused for later entries.
    auto writableGroup = [&]() -> Json::Value& {
      if (groupArray == nullptr) {
        Json::Value& info = objectField(objectField(section_, "CustomLightMode"), "LightColorInfo");
        groupArray = &arrayItem(info, static_cast<Json::ArrayIndex>(group));
        // A group slot holding something other than an array is replaced by an empty array,
        // dropping that value.
        if (!groupArray->isArray()) *groupArray = Json::Value(Json::arrayValue);
      }
      return *groupArray;
    };
    const bool groupPresent = existing.isArray();
    for (std::size_t j = 0; j < n; ++j) {
      const auto index = static_cast<Json::ArrayIndex>(j);
      const Json::Value& entry = groupPresent ? item(existing, index) : Json::Value::nullSingleton();
      if (entry.isObject()) {
        readFields(entry, kColorFields, colors[j]);
      } else {
        // The colour stays all zeros in the result and the same zeros are written, so the returned
        // vector matches the section.
        writeFields(arrayItem(writableGroup(), index), kColorFields, CustomLightColor{});
      }
    }
  }
  customLightColors_ = colors;
  return colors;
}

void CKeyboardProfiledata::WriteCustomLightColors(const std::vector<CustomLightColor>& colors, int group) {
  customLightColors_ = colors;
  if (!validGroup(group)) return;
  Json::Value& info = objectField(objectField(section_, "CustomLightMode"), "LightColorInfo");
  Json::Value& groupArray = arrayItem(info, static_cast<Json::ArrayIndex>(group));
  // Colours beyond kMaxLightPoints are dropped; entries already in the group past colors.size()
  // are left as they were.
  const std::size_t n = std::min(colors.size(), kMaxLightPoints);
  for (std::size_t j = 0; j < n; ++j)
    writeFields(arrayItem(groupArray, static_cast<Json::ArrayIndex>(j)), kColorFields, colors[j]);
}

int32_t CKeyboardProfiledata::ReadCustomLightGroup() {
  const Json::Value& group = field(field(section_, "CustomLightMode"), "CustomLightModeGroupIndex");
  customLightGroup_ =
      static_cast<int32_t>(readIntegerIn(group, 0, kMaxCustomGroups - 1, 0, "CustomLightModeGroupIndex"));
  return customLightGroup_;
}

void CKeyboardProfiledata::WriteCustomLightGroup(int32_t group) {
  customLightGroup_ = group;
  // Stored without checking; only the next ReadCustomLightGroup clamps it to a group index.
  objectField(objectField(section_, "CustomLightMode"), "CustomLightModeGroupIndex") = group;
}

}  // namespace zarvix::profile
