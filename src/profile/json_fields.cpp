/*
 * Lenient accessors over jsoncpp values. The read side never throws. A missing key, an
 * out-of-range index or a wrong container type yields the shared null value, and the scalar
 * readers turn that into a fallback or zero. A value of the wrong type, or a number that had to be
 * clamped or truncated, is reported through the debug log with the value actually used. The write
 * side, objectField and arrayItem, first coerces the parent into the needed container type,
 * discarding whatever it held before.
 */
#include "profile/json_fields.h"

#include "core/debug_log.h"

#include <algorithm>
#include <cmath>

namespace zarvix::profile {

namespace {

// 2^63 is exactly representable; anything at or beyond it does not fit.
constexpr double kInt64Limit = 9223372036854775808.0;

// How a value looks in a debug line: numbers as numbers, other types by name.
std::string describe(const Json::Value& value) {
  // Text, arrays and objects are named only by type, so their contents never reach the log.
  switch (value.type()) {
    case Json::intValue:
      return std::to_string(value.asLargestInt());
    case Json::uintValue:
      return std::to_string(value.asLargestUInt());
    case Json::realValue:
      return std::to_string(value.asDouble());
    case Json::booleanValue:
      return value.asBool() ? "true" : "false";
    case Json::stringValue:
      return "a text";
    case Json::arrayValue:
      return "an array";
    case Json::objectValue:
      return "an object";
    case Json::nullValue:
      break;
  }
  return "null";
}

void logRead(const char* name, const Json::Value& value, const std::string& result) {
  ZARVIX_DEBUG_LOG(std::string("file value \"") + (name != nullptr ? name : "value") + "\" is " + describe(value) +
                   ", read as " + result);
}

bool isNumber(const Json::Value& value) {
  const Json::ValueType type = value.type();
  return type == Json::intValue || type == Json::uintValue || type == Json::realValue || type == Json::booleanValue;
}

}  // namespace

const Json::Value& field(const Json::Value& object, const char* key) {
  // find looks the key up without inserting it. Returning the shared null for a non-object lets
  // calls such as field(field(d, "a"), "b") chain safely.
  if (!object.isObject()) return Json::Value::nullSingleton();
  const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
  return member != nullptr ? *member : Json::Value::nullSingleton();
}

const Json::Value& item(const Json::Value& array, Json::ArrayIndex index) {
  // The bounds check means an out-of-range index or a non-array gives the shared null rather than
  // indexing the value.
  if (!array.isArray() || index >= array.size()) return Json::Value::nullSingleton();
  return array[index];
}

Json::ArrayIndex arraySize(const Json::Value& array) { return array.isArray() ? array.size() : 0; }

// Converts any scalar to int64 and saturates rather than wrapping. An unsigned value above
// INT64_MAX gives INT64_MAX. Reals truncate toward zero, so 2.9 gives 2 and -2.9 gives -2, while
// 1e19 gives INT64_MAX and NaN gives 0. Booleans give 1 or 0, and text, arrays, objects and null
// give 0.
int64_t readInteger(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asLargestInt();
    case Json::uintValue: {
      const uint64_t u = value.asLargestUInt();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                             : static_cast<int64_t>(u);
    }
    case Json::realValue: {
      const double d = value.asDouble();
      if (std::isnan(d)) return 0;
      if (d >= kInt64Limit) return std::numeric_limits<int64_t>::max();
      if (d < -kInt64Limit) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(d);
    }
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    default:
      return 0;
  }
}

int64_t readIntegerIn(const Json::Value& value, int64_t lo, int64_t hi, int64_t fallback, const char* name) {
  // The fallback is clamped first, so the result always lies in [lo, hi] even when the caller's
  // default does not.
  fallback = std::clamp(fallback, lo, hi);
  // A missing value returns the fallback without logging; only a present value of the wrong type
  // logs.
  if (value.isNull()) return fallback;
  if (!isNumber(value)) {
    logRead(name, value, std::to_string(fallback));
    return fallback;
  }
  const int64_t whole = readInteger(value);
  const int64_t clamped = std::clamp(whole, lo, hi);
  const bool fraction = value.type() == Json::realValue && std::trunc(value.asDouble()) != value.asDouble();
  // Example with lo 0 and hi 1: the value 3 becomes 1 and is logged. The value 0.5 reads as 0 and
  // is also logged, because its fraction was dropped.
  if (clamped != whole || fraction) logRead(name, value, std::to_string(clamped));
  return clamped;
}

// Any nonzero number counts as true. Text, even "true", does not convert: it logs and returns the
// fallback.
bool readBool(const Json::Value& value, const char* name, bool fallback) {
  switch (value.type()) {
    case Json::intValue:
      return value.asLargestInt() != 0;
    case Json::uintValue:
      return value.asLargestUInt() != 0;
    case Json::realValue:
      return value.asDouble() != 0.0;
    case Json::booleanValue:
      return value.asBool();
    case Json::nullValue:
      return fallback;
    default:
      logRead(name, value, fallback ? "true" : "false");
      return fallback;
  }
}

std::string readString(const Json::Value& value, const char* name) {
  // Numbers are not turned into text; any non-string, non-null value logs and reads as "".
  if (value.isString()) return value.asString();
  if (!value.isNull()) logRead(name, value, "\"\"");
  return std::string();
}

Json::Value& objectField(Json::Value& parent, const char* key) {
  // A parent that is null, an array or a scalar is replaced by an empty object, losing its
  // contents. parent[key] then inserts a null member when the key is missing.
  if (!parent.isObject()) parent = Json::Value(Json::objectValue);
  return parent[key];
}

Json::Value& arrayItem(Json::Value& parent, Json::ArrayIndex index) {
  // Same coercion to an array. parent[index] grows the array with nulls up to index, so the
  // returned reference always exists.
  if (!parent.isArray()) parent = Json::Value(Json::arrayValue);
  return parent[index];
}

}  // namespace zarvix::profile
