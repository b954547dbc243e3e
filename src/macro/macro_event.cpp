/*
 * Converts macro events between JSON event objects, the parsed MacroEvent and the 4-byte device
 * record, reading either strictly or leniently. Delays pass through clampDelay whatever their
 * form, so text, integers and doubles all land in 0..kMaxMacroDelay; Type and Button are clamped
 * when lenient and range-checked when strict.
 */
#include "macro/macro_event.h"

#include "macro/macro_limits.h"
#include "profile/json_fields.h"
#include "profile/json_file_store.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace zarvix::macro {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline constexpr int kMaxEventType = 127;  // seven bits in the device record
inline constexpr int kMaxEventButton = 255;

// Strict: the integer of an integral JSON number that fits an int. Lenient: any number,
// clamped to 0..hi (a fraction dropped). None for anything else.
std::optional<int> integerOf(const Json::Value& value, EventReading reading, int hi, const char* name) {
  if (reading == EventReading::Strict) {
    if (value.isInt()) return value.asInt();
    return std::nullopt;
  }
  if (!value.isNumeric()) return std::nullopt;
  return static_cast<int>(profile::readIntegerIn(value, 0, hi, 0, name));
}

// A null problem pointer lets callers skip the reason.
void tell(std::string* problem, const char* text) {
  if (problem != nullptr) *problem = text;
}

}  // namespace

uint16_t clampDelay(long long milliseconds) {
  if (milliseconds <= 0) return 0;
  if (milliseconds > kMaxMacroDelay - 1) return kMaxMacroDelay;
  return static_cast<uint16_t>(milliseconds);
}

std::optional<uint16_t> parseDelayText(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    // Only plain digits count: a sign, a decimal point or an inner blank makes the text
    // unreadable, so "-5" and "1 0" give none while " 120 " gives 120.
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    // Past 65535 the exact value no longer matters, only that it is large.
    if (value <= kMaxMacroDelay) value = value * 10 + (c - '0');
  }
  return clampDelay(value);
}

std::optional<uint16_t> parseDelay(const Json::Value& value) {
  if (value.isString()) return parseDelayText(value.asString());
  if (value.isIntegral()) {
    // Capping at kMaxMacroDelay + 1 before the signed cast keeps a huge unsigned value from
    // turning negative; clampDelay then returns kMaxMacroDelay.
    if (value.isUInt64()) return clampDelay(static_cast<long long>(std::min<uint64_t>(value.asUInt64(), kMaxMacroDelay + 1ull)));
    return std::nullopt;  // negative
  }
  if (value.isDouble()) {
    const double ms = value.asDouble();
    if (!(ms >= 0)) return std::nullopt;  // negative or NaN
    // A fraction is truncated: 12.9 gives 12.
    return clampDelay(ms > kMaxMacroDelay ? kMaxMacroDelay : static_cast<long long>(ms));
  }
  return std::nullopt;
}

std::optional<MacroEvent> eventFromJson(const Json::Value& object, EventReading reading, std::string* problem) {
  if (!object.isObject()) {
    tell(problem, "an event is not an object");
    return std::nullopt;
  }
  // Strict reading takes Type and Button unchanged here and range-checks them below; lenient
  // reading has already clamped them.
  const std::optional<int> type = integerOf(profile::field(object, "Type"), reading, kMaxEventType, "Type");
  const std::optional<int> button = integerOf(profile::field(object, "Button"), reading, kMaxEventButton, "Button");
  if (!type || !button) {
    tell(problem, "an event has no integer \"Type\" or \"Button\"");
    return std::nullopt;
  }
  MacroEvent event;
  event.type = *type;
  event.button = *button;
  const Json::Value& action = profile::field(object, "Action");
  // Any Action other than the text "down", a missing one included, means up.
  event.down = action.isString() && action.asString() == "down";

  const Json::Value& delay = profile::field(object, "Delay");
  // A missing or null Delay is 0 in both readings; only a present but unreadable one fails strict
  // reading.
  const std::optional<uint16_t> ms = delay.isNull() ? std::optional<uint16_t>(0) : parseDelay(delay);
  // The strict checks run in this order, so the problem names the first failing field.
  if (reading == EventReading::Strict) {
    if (!ms) {
      tell(problem, "an event's \"Delay\" is not a number of milliseconds");
      return std::nullopt;
    }
    if (event.type < 0 || event.type > 127) {
      tell(problem, "an event's \"Type\" is outside 0..127");
      return std::nullopt;
    }
    if (event.button < 0 || event.button > 255) {
      tell(problem, "an event's \"Button\" is outside 0..255");
      return std::nullopt;
    }
    if (!action.isNull() && !action.isString()) {
      tell(problem, "an event's \"Action\" is not text");
      return std::nullopt;
    }
  }
  event.delay = ms.value_or(0);
  return event;
}

Json::Value eventToJson(const MacroEvent& event) {
  Json::Value object(Json::objectValue);
  object["Action"] = event.down ? "down" : "up";
  object["Button"] = event.button;
  object["Type"] = event.type;
  // The delay is written as a string, which parseDelay reads back, so an event round-trips
  // unchanged.
  object["Delay"] = std::to_string(event.delay);
  return object;
}

std::string eventText(const MacroEvent& event) { return profile::styledText(eventToJson(event)); }

MacroEventRecord MacroEventToRecord(const MacroEvent& event) {
  MacroEventRecord record;
  record.bytes[0] = static_cast<uint8_t>(event.delay & 0xFF);
  record.bytes[1] = static_cast<uint8_t>(event.delay >> 8);
  // Type keeps its low seven bits and bit 7 carries down: delay 300, type 10 down, button 4 give
  // 2C 01 8A 04.
  record.bytes[2] = static_cast<uint8_t>((event.type & 0x7F) | (event.down ? 0x80 : 0));
  record.bytes[3] = static_cast<uint8_t>(event.button & 0xFF);
  return record;
}

MacroEventRecord MacroEventToRecord(const Json::Value& object) {
  if (std::optional<MacroEvent> event = eventFromJson(object, EventReading::Lenient)) return MacroEventToRecord(*event);
  // Not an event: keep what can be read, the rest is 0.
  MacroEvent partial;
  // A non-object leaves every field 0.
  if (object.isObject()) {
    const auto lenient = EventReading::Lenient;
    partial.type = integerOf(profile::field(object, "Type"), lenient, kMaxEventType, "Type").value_or(0);
    partial.button = integerOf(profile::field(object, "Button"), lenient, kMaxEventButton, "Button").value_or(0);
    const Json::Value& action = profile::field(object, "Action");
    partial.down = action.isString() && action.asString() == "down";
    // A null Delay makes parseDelay return none, which reads as 0 like any other bad value.
    partial.delay = parseDelay(profile::field(object, "Delay")).value_or(0);
  }
  return MacroEventToRecord(partial);
}

}  // namespace zarvix::macro
