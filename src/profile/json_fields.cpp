#include "profile/json_fields.h"

#include <cmath>

namespace zarvix::profile {

const Json::Value& field(const Json::Value& object, const char* key) {
  if (!object.isObject()) return Json::Value::nullSingleton();
  const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
  return member != nullptr ? *member : Json::Value::nullSingleton();
}

const Json::Value& item(const Json::Value& array, Json::ArrayIndex index) {
  if (!array.isArray() || index >= array.size()) return Json::Value::nullSingleton();
  return array[index];
}

Json::ArrayIndex arraySize(const Json::Value& array) { return array.isArray() ? array.size() : 0; }

int64_t readInteger(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64();
    case Json::uintValue:
      return static_cast<int64_t>(value.asUInt64());
    case Json::realValue: {
      const double d = value.asDouble();
      // 2^63 is exactly representable; anything at or beyond it does not fit.
      if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return 0;
      return static_cast<int64_t>(d);
    }
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    default:
      return 0;
  }
}

bool readBool(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue:
      return value.asInt64() != 0;
    case Json::uintValue:
      return value.asUInt64() != 0;
    case Json::realValue:
      return value.asDouble() != 0.0;
    case Json::booleanValue:
      return value.asBool();
    default:
      return false;
  }
}

std::string readString(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

Json::Value& objectField(Json::Value& parent, const char* key) {
  if (!parent.isObject()) parent = Json::Value(Json::objectValue);
  return parent[key];
}

Json::Value& arrayItem(Json::Value& parent, Json::ArrayIndex index) {
  if (!parent.isArray()) parent = Json::Value(Json::arrayValue);
  return parent[index];
}

}  // namespace zarvix::profile
