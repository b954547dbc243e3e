#pragma once

// The in-memory records of a profile's sections. Field order and widths follow the
// records the device objects send or keep; the JSON keys are in profile_data.cpp.

#include "core/key_code.h"

#include <array>
#include <cstdint>
#include <string>

namespace zarvix::profile {

// Lists read from a file are cut to these lengths instead of trusting the file.
inline constexpr std::size_t kMaxListEntries = 65536;  // key positions are 16-bit
inline constexpr std::size_t kMaxLightPoints = 256;    // LED and key-picture indexes are bytes
inline constexpr int kMaxCustomGroups = 256;           // "CustomGroup" is a byte
inline constexpr std::size_t kMaxDpiStages = 256;
inline constexpr int kMaxCustomEqCurves = 256;
inline constexpr int kEqBandCount = 10;
inline constexpr int kCustomEqType = 13;  // the custom curve: not stored in "EQHzValueInfo"
inline constexpr int kKeyboardOptionCount = 4;  // choices of the polling rate and of the repeat delay

struct LightInfo {
  uint8_t selectItem = 0;
  uint8_t light = 0;
  uint8_t speed = 0;
  uint8_t fx = 0;
  uint8_t multiColor = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  std::array<uint8_t, 3> unused{};  // not stored in the document
  uint8_t zzccLedMode = 0;
  uint8_t customGroup = 0;
  uint8_t oldLedmode = 0;

  std::array<uint8_t, 14> bytes() const;
  static LightInfo fromBytes(const std::array<uint8_t, 14>& bytes);
  bool operator==(const LightInfo&) const = default;
};
static_assert(sizeof(LightInfo) == 14);

struct AudioLightInfo {
  uint8_t audioMode = 0;
  uint8_t bkColorR = 0;
  uint8_t bkColorG = 0;
  uint8_t bkColorB = 0;
  uint8_t fgColorR = 0;
  uint8_t fgColorG = 0;
  uint8_t fgColorB = 0;
  uint8_t sevenColorFlags = 0;  // 0 or 1
  uint8_t colorTypeFlags = 0;   // 0 or 1
  bool operator==(const AudioLightInfo&) const = default;
};
static_assert(sizeof(AudioLightInfo) == 9);

// One element of "LightList": a per-key effect.
struct LightListEntry {
  uint8_t mode = 0;
  uint8_t brightness = 0;
  uint8_t speed = 0;
  uint8_t direction = 0;   // 0 or 1
  uint8_t multiColor = 0;  // 0 or 1
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  std::array<uint8_t, 2> unused{};
  uint8_t present = 0;  // 1 when the element was an object, 0 when it was null
  std::array<uint8_t, 3> unused2{};
  bool operator==(const LightListEntry&) const = default;
};
static_assert(sizeof(LightListEntry) == 14);

// A key function: type, data 1, data 2.
using KeyCode = core::KeyCode;

// The profile's integer form of a key code: type << 16 | data 1 << 8 | data 2.
inline int32_t assignmentValue(KeyCode code) { return code.type << 16 | code.data1 << 8 | code.data2; }
// Values outside the 24 bits of a key code are clamped, so that -1 does not become FF FF FF.
inline KeyCode keyCodeFromAssignment(int64_t v) {
  v = v < 0 ? 0 : (v > 0xFFFFFF ? 0xFFFFFF : v);
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// One element of "KeyList": the assignment in force and the factory code of the position.
struct KeyListEntry {
  uint16_t position = 0;
  KeyCode current;
  uint16_t defaultPosition = 0;
  KeyCode defaultCode;
  bool operator==(const KeyListEntry&) const = default;
};

struct CustomLightColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 0;
  bool operator==(const CustomLightColor&) const = default;
};

// One DPI stage as the mouse's settings block carries it (9 bytes, 16-bit values low byte first).
struct DpiStageEntry {
  uint8_t active = 0;
  uint8_t xy = 0;
  uint16_t dpiX = 0;
  uint16_t dpiY = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  std::array<uint8_t, 9> bytes() const;
  static DpiStageEntry fromBytes(const std::array<uint8_t, 9>& bytes);
  bool operator==(const DpiStageEntry&) const = default;
};

struct CorrectInfoEntry {
  uint8_t pixThresh = 0;
  uint8_t minSq = 0;
  uint8_t select = 0;
  std::string name;  // UTF-8
  bool operator==(const CorrectInfoEntry&) const = default;
};

// One step of a light effect file.
struct LightEffectStep {
  uint8_t mode = 0;
  uint8_t brightness = 0;
  uint8_t speed = 0;
  uint8_t direction = 0;
  uint8_t multiColor = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  int32_t time = 0;   // duration in ms
  int32_t cycle = 0;  // "Cyle"
  bool operator==(const LightEffectStep&) const = default;
};

struct KeyboardSystemStages {
  uint16_t repeat = 0;
  uint16_t repeatDelay = 0;
  uint16_t key6Flag = 0;
  uint16_t pollingRate = 0;
  uint16_t wFlag = 0;
  uint16_t winFlag = 0;
  bool operator==(const KeyboardSystemStages&) const = default;
};

// The five mouse "SystemStages" values and "ReportStages"."StageActive".
struct MouseSystemStages {
  uint16_t doubleClickTime = 0;
  uint16_t mouseSpeed = 0;
  uint16_t pointerPrecision = 0;
  uint16_t scrollPage = 0;
  uint16_t wheelScrollLines = 0;
  uint16_t reportStageActive = 0;
  bool operator==(const MouseSystemStages&) const = default;
};

// The headset's "SystemSetStages".
struct HeadsetSystemSetStages {
  int32_t magicEnable = 0;
  int32_t magicType = 0;
  int32_t eqType = 0;
  int32_t customEqSelectIndex = 0;
  int32_t micInSelect = 0;
  int32_t micInValue = 0;
  int32_t micMonitorSelect = 0;
  int32_t micMonitorValue = 0;
  bool operator==(const HeadsetSystemSetStages&) const = default;
};

using EqBands = std::array<int32_t, kEqBandCount>;

}  // namespace zarvix::profile
