#pragma once

// Type-checked access to documents read from disk. Readers never use JsonCpp's
// non-const operator[] (it inserts the members it looks for, which would then be saved)
// nor asInt() and friends (they throw on a wrong type). Writers go through objectField
// and arrayItem, which turn a member of the wrong type into the type they need.

#include <json/json.h>

#include <cstdint>
#include <string>

namespace zarvix::profile {

// Member `key` of `object`; null when `object` is not an object or lacks the member.
const Json::Value& field(const Json::Value& object, const char* key);

// Element `index` of `array`; null when `array` is not an array or is shorter.
const Json::Value& item(const Json::Value& array, Json::ArrayIndex index);

// Number of elements; 0 for anything that is not an array.
Json::ArrayIndex arraySize(const Json::Value& array);

// Integer conversion: integers as they are (unsigned ones wrap), reals truncated toward
// zero when in range, booleans 0 or 1, anything else 0.
int64_t readInteger(const Json::Value& value);
inline int32_t readInt32(const Json::Value& value) { return static_cast<int32_t>(readInteger(value)); }
inline uint16_t readWord(const Json::Value& value) { return static_cast<uint16_t>(readInteger(value)); }
inline uint8_t readByte(const Json::Value& value) { return static_cast<uint8_t>(readInteger(value)); }

// Boolean conversion: any non-zero number is true; strings, arrays, objects are false.
bool readBool(const Json::Value& value);

// The text of a string value; empty for any other type.
std::string readString(const Json::Value& value);

// Member `key` of `parent` for writing; `parent` becomes an object when it is not one.
Json::Value& objectField(Json::Value& parent, const char* key);

// Element `index` of `parent` for writing; `parent` becomes an array when it is not one.
Json::Value& arrayItem(Json::Value& parent, Json::ArrayIndex index);

}  // namespace zarvix::profile
