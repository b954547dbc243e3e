#pragma once

// The records every kind keeps on its device, as they travel in command payloads.

#include "core/key_code.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zarvix::protocol {

inline constexpr std::size_t kDeviceInfoSize = 34;
inline constexpr std::size_t kMaxTableBytes = 512;
inline constexpr std::size_t kKeyCodeSize = 3;
inline constexpr std::size_t kMacroUnit = 128;

class DeviceInfoBlock {
 public:
  std::array<uint8_t, kDeviceInfoSize> bytes{};

  uint8_t keyCount() const { return bytes[5]; }
  uint8_t macroUnits() const { return bytes[6]; }
  std::size_t macroCapacity() const { return std::size_t{bytes[6]} * kMacroUnit; }
  uint16_t modelCode() const { return le16(9); }
  uint8_t dpiStep() const { return bytes[11]; }
  uint16_t largestDpiPosition() const { return le16(12); }
  uint16_t lowestDpi() const { return le16(14); }
  // Key count x 3: the length of the key table; above 512 the tables are not read.
  std::size_t tableLength() const { return std::size_t{keyCount()} * kKeyCodeSize; }
  bool tableLengthAccepted() const { return tableLength() <= kMaxTableBytes; }

 private:
  uint16_t le16(std::size_t at) const { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
};

using KeyCode = core::KeyCode;

// A table slot number that stands for "none".
inline constexpr uint8_t kNoSlot = 255;

// Slot k of a key table; an empty code past the end of the table.
KeyCode keyCodeAt(std::span<const uint8_t> table, std::size_t slot);
bool setKeyCodeAt(std::span<uint8_t> table, std::size_t slot, KeyCode code);

// ---- Macros ------------------------------------------------------------------------------

struct MacroEvent {
  uint16_t delayMs = 0;
  uint8_t type = 0;  // bits 0-6 on the device
  bool down = false;
  uint8_t button = 0;
};
using MacroEvents = std::vector<MacroEvent>;

inline constexpr uint16_t kMacroMagic = 0x55AA;
inline constexpr std::size_t kMacroHeaderSize = 16;

// 16 + 6N + 4 x (sum of event counts).
std::size_t macroBlobSize(std::span<const MacroEvents> macros);
// Events to remove so the blob fits: 0 when it fits, else (size - capacity) / 4 + 1.
int macroOverflow(std::size_t blobSize, std::size_t capacity);
// Empty when the blob would not fit the 16-bit size and offset fields.
std::vector<uint8_t> buildMacroBlob(std::span<const MacroEvents> macros);

// ---- Colours, frames, status -------------------------------------------------------------

inline constexpr std::size_t kCustomGroupStride = 512;
inline constexpr std::size_t kFrameSlots = 126;
inline constexpr std::size_t kLightFrameSize = kFrameSlots * 3;
using LightFrame = std::array<uint8_t, kLightFrameSize>;

inline uint8_t scaleByIntensity(uint8_t value, uint8_t intensity) {
  return static_cast<uint8_t>((unsigned{value} * intensity) >> 8);
}
// Slot s at 3s: red, green, blue scaled by the intensity. False for a slot outside the frame.
bool setFrameSlot(LightFrame& frame, std::size_t slot, uint8_t red, uint8_t green, uint8_t blue,
                  uint8_t intensity);

// Key count x 3 bytes; slot k at 3k. False for a slot outside the table.
bool setColourSlot(std::span<uint8_t> table, std::size_t slot, uint8_t red, uint8_t green, uint8_t blue);

inline constexpr std::size_t kStatusSize = 6;
struct StatusBlock {
  std::array<uint8_t, kStatusSize> bytes{};
  uint8_t batteryLevel() const { return bytes[4]; }
  // What the power panel is given: byte 3 tells how the keyboard is attached.
  void markAttachment(bool wireless) { bytes[3] = wireless ? 1 : 0; }
};

}  // namespace zarvix::protocol
