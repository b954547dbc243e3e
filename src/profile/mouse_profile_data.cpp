/*
 * Reads and writes the mouse's DPI stages, system settings and correction entries in section_,
 * caching each result in a member. DPI stages are layered: ReadDpiStages starts from the stages in
 * DefaultSection() and lets the own section's stages replace them by position. Per-entry fields
 * come from constant tables passed to readFields and writeFields. Byte and word fields sit in
 * separate tables because each table holds members of one type.
 */
#include "profile/mouse_profile_data.h"

#include "profile/json_fields.h"
#include "profile/record_fields.h"

#include <algorithm>

namespace zarvix::profile {

namespace {

using StageByteField = RecordField<DpiStageEntry, uint8_t>;
// This StageActive is a per-stage 0..1 flag, separate from the active stage index that
// activeStageOf reads from the enclosing object.
constexpr StageByteField kStageByteFields[] = {
    {.key = "StageActive", .member = &DpiStageEntry::active, .max = 1},
    {"StageXY", &DpiStageEntry::xy},
    {"StageColorR", &DpiStageEntry::red},    {"StageColorG", &DpiStageEntry::green},
    {"StageColorB", &DpiStageEntry::blue},
};
using StageWordField = RecordField<DpiStageEntry, uint16_t>;
constexpr StageWordField kStageWordFields[] = {{"StageDPIX", &DpiStageEntry::dpiX}, {"StageDPIY", &DpiStageEntry::dpiY}};

using SystemField = RecordField<MouseSystemStages, uint16_t>;
constexpr SystemField kSystemFields[] = {
    {"DoubleClickTime", &MouseSystemStages::doubleClickTime},
    {"MouseSpeed", &MouseSystemStages::mouseSpeed},
    {.key = "PointerPrecision", .member = &MouseSystemStages::pointerPrecision, .max = 1},
    {"ScorllPage", &MouseSystemStages::scrollPage},
    {"WheelScorlllinse", &MouseSystemStages::wheelScrollLines},
};
// A table of its own because this key lives under "ReportStages", not "SystemStages".
constexpr SystemField kReportFields[] = {{"StageActive", &MouseSystemStages::reportStageActive}};

using CorrectField = RecordField<CorrectInfoEntry, uint8_t>;
constexpr CorrectField kCorrectFields[] = {
    {"CorrectPixThresh", &CorrectInfoEntry::pixThresh},
    {"CorrectMinSq", &CorrectInfoEntry::minSq},
    {"CorrectSelect", &CorrectInfoEntry::select},
};

// Reads at most kMaxDpiStages stages; a missing or non-array "StageDPIs" gives an empty vector.
std::vector<DpiStageEntry> readStages(const Json::Value& dpiStages) {
  const Json::Value& array = field(dpiStages, "StageDPIs");
  const std::size_t count = std::min<std::size_t>(arraySize(array), kMaxDpiStages);
  std::vector<DpiStageEntry> stages(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The const operator[] is used with an index below arraySize, so no element is inserted.
    const Json::Value& stage = array[static_cast<Json::ArrayIndex>(i)];
    readFields(stage, kStageByteFields, stages[i]);
    readFields(stage, kStageWordFields, stages[i]);
  }
  return stages;
}

int32_t activeStageOf(const Json::Value& dpiStages) {
  constexpr auto kLastStage = static_cast<int64_t>(kMaxDpiStages) - 1;
  // Out of range values are clamped to 0..kMaxDpiStages-1; a missing or non-number member gives 0.
  return static_cast<int32_t>(readIntegerIn(field(dpiStages, "StageActive"), 0, kLastStage, 0, "DPIStages.StageActive"));
}

}  // namespace

std::vector<DpiStageEntry> CMouseProfiledata::ReadDpiStages() {
  const Json::Value& defaults = field(DefaultSection(), "DPIStages");
  std::vector<DpiStageEntry> stages = readStages(defaults);
  int32_t active = activeStageOf(defaults);

  const Json::Value& own = field(section_, "DPIStages");
  // When the own section has "DPIStages", its StageActive wins even if absent (reading 0). With
  // three default stages and two own ones, own 0 and 1 replace default 0 and 1 and default 2
  // stays; own stages past the defaults are appended.
  if (!own.isNull()) {
    active = activeStageOf(own);
    const std::vector<DpiStageEntry> ownStages = readStages(own);
    for (std::size_t j = 0; j < ownStages.size(); ++j) {
      if (j < stages.size())
        stages[j] = ownStages[j];
      else
        stages.push_back(ownStages[j]);
    }
  }
  activeDpiStage_ = active;
  dpiStages_ = stages;
  return stages;
}

void CMouseProfiledata::WriteDpiStages(const std::vector<DpiStageEntry>& stages) {
  dpiStages_ = stages;
  Json::Value& array = objectField(objectField(section_, "DPIStages"), "StageDPIs");
  // At most kMaxDpiStages are written; stages already in the array past stages.size() stay.
  const std::size_t count = std::min(stages.size(), kMaxDpiStages);
  for (std::size_t i = 0; i < count; ++i) {
    Json::Value& stage = arrayItem(array, static_cast<Json::ArrayIndex>(i));
    writeFields(stage, kStageByteFields, stages[i]);
    writeFields(stage, kStageWordFields, stages[i]);
  }
}

void CMouseProfiledata::WriteActiveDpiStage(int32_t stage) {
  activeDpiStage_ = stage;
  // Stored without clamping; activeStageOf clamps it when it is read back.
  objectField(objectField(section_, "DPIStages"), "StageActive") = stage;
}

MouseSystemStages CMouseProfiledata::ReadMouseSystemStages() {
  MouseSystemStages stages;
  const Json::Value& system = field(section_, "SystemStages");
  // Without "SystemStages" the report flag is not read either, and the result stays
  // default-constructed.
  if (!system.isNull()) {
    readFields(system, kSystemFields, stages);
    readFields(field(section_, "ReportStages"), kReportFields, stages);
  }
  systemStages_ = stages;
  return stages;
}

void CMouseProfiledata::WriteMouseSystemStages(const MouseSystemStages& stages) {
  systemStages_ = stages;
  writeFields(objectField(section_, "SystemStages"), kSystemFields, stages);
  writeFields(objectField(section_, "ReportStages"), kReportFields, stages);
}

std::vector<CorrectInfoEntry> CMouseProfiledata::ReadCorrectInfo() {
  const Json::Value& array = field(section_, "CorrectInfo");
  // Capped at kMaxListEntries; a missing or non-array "CorrectInfo" gives an empty vector.
  const std::size_t count = std::min<std::size_t>(arraySize(array), kMaxListEntries);
  std::vector<CorrectInfoEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Json::Value& element = array[static_cast<Json::ArrayIndex>(i)];
    readFields(element, kCorrectFields, entries[i]);
    // A missing or non-string name reads as empty.
    entries[i].name = readString(field(element, "CorrectName"), "CorrectName");
  }
  correctInfo_ = entries;
  return entries;
}

}  // namespace zarvix::profile
