#pragma once

// Type-checked access to documents read from disk. Readers never use JsonCpp's
// non-const operator[] (it inserts the members it looks for, which would then be saved)
// nor asInt() and friends (they throw on a wrong type or a number out of range). Writers
// go through objectField and arrayItem, which turn a member of the wrong type into the
// type they need.

#include <json/json.h>

#include <cstdint>
#include <limits>
#include <string>

namespace zarvix::profile {

// Member `key` of `object`; null when `object` is not an object or lacks the member.
const Json::Value& field(const Json::Value& object, const char* key);

// Element `index` of `array`; null when `array` is not an array or is shorter.
const Json::Value& item(const Json::Value& array, Json::ArrayIndex index);

// Number of elements; 0 for anything that is not an array.
Json::ArrayIndex arraySize(const Json::Value& array);

// Integer conversion: integers as they are, reals truncated toward zero, numbers beyond
// the 64-bit range saturate, booleans 0 or 1, anything else 0.
int64_t readInteger(const Json::Value& value);

// An integer in lo..hi: numbers outside are clamped, reals truncated toward zero,
// booleans 0 or 1. Null (a missing member) reads as `fallback`; any other type as
// `fallback` too. A clamped number, a dropped fraction or a wrong type leaves a debug
// line naming `name`.
int64_t readIntegerIn(const Json::Value& value, int64_t lo, int64_t hi, int64_t fallback, const char* name);

// readIntegerIn over the whole range of T.
template <class T>
T readClamped(const Json::Value& value, const char* name, T fallback = T{}) {
  static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= sizeof(int64_t));
  static_assert(std::numeric_limits<T>::max() <= std::numeric_limits<int64_t>::max());
  return static_cast<T>(readIntegerIn(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                      fallback, name));
}
inline int32_t readInt32(const Json::Value& value, const char* name = "value") {
  return readClamped<int32_t>(value, name);
}
inline uint16_t readWord(const Json::Value& value, const char* name = "value") {
  return readClamped<uint16_t>(value, name);
}
inline uint8_t readByte(const Json::Value& value, const char* name = "value") {
  return readClamped<uint8_t>(value, name);
}

// Boolean conversion: any non-zero number is true. Null reads as `fallback`; so do
// strings, arrays and objects, with a debug line naming `name`.
bool readBool(const Json::Value& value, const char* name = "value", bool fallback = false);

// The text of a string value; empty for any other type (with a debug line naming `name`
// unless the value is null).
std::string readString(const Json::Value& value, const char* name = "value");

// Member `key` of `parent` for writing; `parent` becomes an object when it is not one.
Json::Value& objectField(Json::Value& parent, const char* key);

// Element `index` of `parent` for writing; `parent` becomes an array when it is not one.
Json::Value& arrayItem(Json::Value& parent, Json::ArrayIndex index);

}  // namespace zarvix::profile
