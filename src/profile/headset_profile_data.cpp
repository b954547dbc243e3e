/*
 * Reads and writes the headset parts of section_. Voice settings go through the kSetFields table
 * with readFields and writeFields. Equaliser curves are rows of ten {"value": n} objects. Each
 * Read call caches its result in systemSetStages_ or eqBands_ for the getters; the Write calls for
 * bands leave eqBands_ unchanged. Reading a preset or custom row that is missing writes a zero row
 * into section_, so a read can change the document.
 */
#include "profile/headset_profile_data.h"

#include "profile/json_fields.h"
#include "profile/record_fields.h"

#include <algorithm>

namespace zarvix::profile {

namespace {

using SetField = RecordField<HeadsetSystemSetStages, int32_t>;
// The key strings must match the documents as spelled. The entries with explicit bounds keep
// MagicEnable within 0..1 and the custom curve index within the stored custom rows.
constexpr SetField kSetFields[] = {
    {.key = "MagicEnable", .member = &HeadsetSystemSetStages::magicEnable, .min = 0, .max = 1},
    {"MagicType", &HeadsetSystemSetStages::magicType},
    {"EqType", &HeadsetSystemSetStages::eqType},
    {.key = "CustomEqSeletIndex", .member = &HeadsetSystemSetStages::customEqSelectIndex, .min = 0,
     .max = kMaxCustomEqCurves - 1},
    {"MicInSelect", &HeadsetSystemSetStages::micInSelect},
    {"MicInValue", &HeadsetSystemSetStages::micInValue},
    {"MicMoniterSelect", &HeadsetSystemSetStages::micMonitorSelect},
    {"MicMoniterValue", &HeadsetSystemSetStages::micMonitorValue},
};

// Ten bands of row `row` of `key`; a row that is missing (or not an array) is created with zeros.
std::vector<int32_t> readBandRow(Json::Value& section, const char* key, int row) {
  std::vector<int32_t> bands(kEqBandCount, 0);
  const auto r = static_cast<Json::ArrayIndex>(row);
  // field and item return the null value for a missing key or row, and isArray is false for it, so
  // a missing row and a non-array row both take the creation path below.
  const Json::Value& existing = item(field(section, key), r);
  if (existing.isArray()) {
    for (int i = 0; i < kEqBandCount; ++i)
      bands[i] = readInt32(field(item(existing, static_cast<Json::ArrayIndex>(i)), "value"), key);
    return bands;
  }
  // objectField and arrayItem replace a non-object section or non-array key value with an empty
  // container. Indexing row r on a shorter array pads it with nulls, so creating row 5 in an empty
  // array leaves rows 0..4 null.
  Json::Value& rowValue = arrayItem(objectField(section, key), r);
  for (int i = 0; i < kEqBandCount; ++i)
    objectField(arrayItem(rowValue, static_cast<Json::ArrayIndex>(i)), "value") = 0;
  return bands;
}

void writeBandRow(Json::Value& section, const char* key, int row, const EqBands& bands) {
  Json::Value& rowValue = arrayItem(objectField(section, key), static_cast<Json::ArrayIndex>(row));
  // Reads bands[0] through bands[kEqBandCount - 1] and overwrites each {"value"} in place,
  // creating any that are missing.
  for (int i = 0; i < kEqBandCount; ++i)
    objectField(arrayItem(rowValue, static_cast<Json::ArrayIndex>(i)), "value") = bands[i];
}

bool validCustomRow(int n) { return n >= 0 && n < kMaxCustomEqCurves; }

}  // namespace

int eqRowOfType(int type) {
  if (type == kCustomEqType) return -1;
  // kCustomEqType gives -1, and anything outside 1..12 falls back to row 1: type 7 uses row 7,
  // while 0 and 20 use row 1.
  return type >= 1 && type <= 12 ? type : 1;
}

HeadsetSystemSetStages CHq7120Profiledata::ReadSystemSetStages() {
  HeadsetSystemSetStages stages;
  // field is the read-only lookup, so a missing "SystemSetStages" is not created here.
  readFields(field(section_, "SystemSetStages"), kSetFields, stages);
  systemSetStages_ = stages;
  return stages;
}

void CHq7120Profiledata::WriteSystemSetStages(const HeadsetSystemSetStages& stages) {
  systemSetStages_ = stages;
  // objectField creates "SystemSetStages" as an object, replacing any non-object value.
  writeFields(objectField(section_, "SystemSetStages"), kSetFields, stages);
}

std::vector<int32_t> CHq7120Profiledata::ReadEqBands(int type) {
  const int row = eqRowOfType(type);
  // For the custom type the cache is still overwritten, with an empty vector.
  eqBands_ = row < 0 ? std::vector<int32_t>() : readBandRow(section_, "EQHzValueInfo", row);
  return eqBands_;
}

void CHq7120Profiledata::WriteEqBands(int type, const EqBands& bands) {
  const int row = eqRowOfType(type);
  if (row >= 0) writeBandRow(section_, "EQHzValueInfo", row, bands);
}

std::vector<std::string> CHq7120Profiledata::ReadCustomEqNames() {
  const Json::Value& array = field(section_, "CustomEQNameInfo");
  // The count is capped at kMaxListEntries on reading only; the writer stores every name it is
  // given.
  const std::size_t count = std::min<std::size_t>(arraySize(array), kMaxListEntries);
  std::vector<std::string> names(count);
  for (std::size_t i = 0; i < count; ++i)
    names[i] = readString(field(array[static_cast<Json::ArrayIndex>(i)], "Name"), "CustomEQNameInfo.Name");
  return names;
}

void CHq7120Profiledata::WriteCustomEqNames(const std::vector<std::string>& names) {
  Json::Value array(Json::arrayValue);
  for (const std::string& name : names) {
    Json::Value entry(Json::objectValue);
    entry["Name"] = name;
    array.append(std::move(entry));
  }
  // Rebuilding the array drops any other members that the old entries held.
  objectField(section_, "CustomEQNameInfo") = std::move(array);
}

std::vector<int32_t> CHq7120Profiledata::ReadCustomEqBands(int n) {
  // An out-of-range n gives ten zeros and leaves section_ untouched.
  eqBands_ = validCustomRow(n) ? readBandRow(section_, "CustomEQHzValueInfo", n) : std::vector<int32_t>(kEqBandCount, 0);
  return eqBands_;
}

void CHq7120Profiledata::WriteCustomEqBands(int n, const EqBands& bands) {
  if (validCustomRow(n)) writeBandRow(section_, "CustomEQHzValueInfo", n, bands);
}

}  // namespace zarvix::profile
