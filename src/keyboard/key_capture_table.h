#pragma once

// Recognising a pressed key: 114 rows parallel to rows 1..114 of the key name table (the
// modifiers through K42). Each row keeps the PC/AT set-1 make code and extended flag the
// key is known by elsewhere, and the identities a Linux desktop reports instead: X11
// keysyms (Qt's native virtual key on X11 and Wayland), Qt key codes with the keypad flag,
// and, for the extra keys that keysyms do not tell apart, the evdev key code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvix::keyboard {

struct KeyCaptureRow {
  uint8_t scanCode = 0;
  uint8_t extended = 0;
  std::array<uint32_t, 3> keysyms{};  // 0: unused
  std::array<uint32_t, 3> qtKeys{};   // Qt::Key values; 0: unused
  bool keypad = false;                // the Qt keys come with Qt::KeypadModifier
  std::array<uint16_t, 2> evdevCodes{};
};

inline constexpr std::size_t kKeyCaptureRowCount = 114;
inline constexpr int kModifierCaptureRows = 8;  // rows 0..7

std::span<const KeyCaptureRow> keyCaptureTable();

// The key name table row of capture row `row` (0-based): row + 1.
inline constexpr int nameRowOfCaptureRow(int row) { return row + 1; }

// What a key event tells: Qt's key(), nativeVirtualKey() (an X11 keysym; 0 when unknown),
// nativeScanCode() (X11 and Wayland: the evdev code + 8; 0 when unknown) and whether
// Qt::KeypadModifier was set.
struct PressedKey {
  int qtKey = 0;
  uint32_t nativeVirtualKey = 0;
  uint32_t nativeScanCode = 0;
  bool keypad = false;
};
inline constexpr uint32_t kEvdevOffset = 8;

// The capture row of a pressed key, -1 when it is not in the table. Tried in this order:
// the evdev code of an extra key, the keysym, the Qt key with the keypad flag, the Qt key
// alone. Left and right modifiers differ only by keysym; without one the left row is found.
int findCaptureRow(const PressedKey& key);

// The first row with this set-1 make code and extended flag; -1 when none.
int findCaptureRowByScanCode(uint8_t scanCode, bool extended);

}  // namespace zarvix::keyboard
