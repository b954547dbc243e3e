#pragma once

// One macro event: the event object of the ".mac" files, and the 4-byte record that the
// device protocols carry.

#include <json/json.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvix::macro {

// "Type" of an event.
inline constexpr int kMouseButtonEvent = 1;
inline constexpr int kHorizontalMoveEvent = 4;  // "down" moves left, "up" right
inline constexpr int kVerticalMoveEvent = 5;    // "down" moves up, "up" down
inline constexpr int kModifierKeyEvent = 9;     // "Button" = the modifier's bit
inline constexpr int kKeyEvent = 10;            // "Button" = the key's usage

struct MacroEvent {
  int type = 0;
  int button = 0;
  bool down = false;
  uint16_t delay = 0;  // ms to wait after this event
  bool operator==(const MacroEvent&) const = default;
};

// Negative delays are 0; anything above 65534 is 65535, so a long delay never wraps.
uint16_t clampDelay(long long milliseconds);

// "Delay" as the files hold it: a string of decimal digits (surrounding blanks allowed) or
// a number. None when it is neither (or negative). Values above 65534 read as 65535.
std::optional<uint16_t> parseDelay(const Json::Value& value);
std::optional<uint16_t> parseDelayText(std::string_view text);

// How strictly an event object is read.
enum class EventReading {
  Lenient,  // what the program wrote, or a user edited: a bad "Delay" reads as 0
  Strict,   // an imported file: every field must be what the program writes
};

// The event object's meaning; none when it is not an object or lacks a numeric "Type" or
// "Button". Lenient reading clamps "Type" to 0..127 and "Button" to 0..255 (a fraction is
// dropped); strict reading refuses them instead, and also a bad "Delay" or a number that
// is not an integer. `problem` says why.
std::optional<MacroEvent> eventFromJson(const Json::Value& object, EventReading reading,
                                        std::string* problem = nullptr);

// {"Action", "Button", "Delay" (as a string), "Type"}.
Json::Value eventToJson(const MacroEvent& event);

// The event object as a row of the macro page keeps it (styled text).
std::string eventText(const MacroEvent& event);

// Device form: delay low, delay high, type with bit 7 for "down", button.
struct MacroEventRecord {
  std::array<uint8_t, 4> bytes{};
  uint16_t delay() const { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
  uint8_t code() const { return bytes[2]; }
  uint8_t button() const { return bytes[3]; }
  bool operator==(const MacroEventRecord&) const = default;
};

MacroEventRecord MacroEventToRecord(const MacroEvent& event);
// Straight from an event object; always succeeds (missing or bad fields count as 0, the
// delay is clamped to 65535).
MacroEventRecord MacroEventToRecord(const Json::Value& object);

}  // namespace zarvix::macro
