#pragma once

// Tables that tie a record's members to their JSON keys, so that each section's reader
// and writer walk the same list and cannot drift apart.

#include "profile/json_fields.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace zarvix::profile {

// `min` and `max` bound what a file may set; they default to the member's whole range.
template <class Record, class T>
struct RecordField {
  static_assert(sizeof(T) <= sizeof(int32_t), "the bounds below must hold the member's range");
  const char* key;
  T Record::*member;
  bool boolean = false;  // read with boolean conversion, written as 0 or 1
  int64_t min = std::numeric_limits<T>::min();
  int64_t max = std::numeric_limits<T>::max();
};

// Missing keys and values of the wrong type read as 0; numbers are clamped to the
// field's bounds (a debug line tells which).
template <class Record, class T, std::size_t N>
void readFields(const Json::Value& object, const RecordField<Record, T> (&fields)[N], Record& record) {
  for (const auto& f : fields) {
    const Json::Value& value = field(object, f.key);
    record.*f.member = f.boolean ? static_cast<T>(readBool(value, f.key))
                                 : static_cast<T>(readIntegerIn(value, f.min, f.max, 0, f.key));
  }
}

template <class Record, class T, std::size_t N>
void writeFields(Json::Value& object, const RecordField<Record, T> (&fields)[N], const Record& record) {
  for (const auto& f : fields) {
    const T v = record.*f.member;
    objectField(object, f.key) = f.boolean ? Json::Value(v != 0 ? 1 : 0) : Json::Value(static_cast<Json::Int64>(v));
  }
}

}  // namespace zarvix::profile
