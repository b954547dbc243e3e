#pragma once

// The keys and functions that have a name: 143 rows (Windows virtual key, key code) with
// their language keys. Row 0 is a placeholder; rows 1..8 are the modifiers, then the
// ordinary keys (through K42, row 114), the multimedia, system, macro and special keys.
// There is one name more than rows: the 143rd, COLOR, names the lighting key 0xA0 0x24.

#include "core/key_code.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zarvix::keyboard {

struct KeyNameRow {
  uint16_t virtualKey = 0;
  core::KeyCode code;
};

inline constexpr std::size_t kKeyNameRowCount = 143;
inline constexpr std::size_t kKeyNameCount = 143;  // name i (0-based) is row i + 1's
inline constexpr int kFirstModifierRow = 1;
inline constexpr int kLastModifierRow = 8;
inline constexpr int kLastKeyboardRow = 114;  // K42: rows 1..114 can be captured
inline constexpr uint8_t kKeyboardKeyType = 0x20;

std::span<const KeyNameRow> keyNameTable();

// Language key of name i (0-based): "keyboard_key_" + the name, except "wed_stop".
std::span<const std::string_view> keyNameKeys();

// The language key that names row `row` (1..142); empty for row 0 or a row outside.
std::string_view languageKeyOfRow(int row);
// The name of the lighting key, which has no row.
inline constexpr std::string_view kColourKeyName = "keyboard_key_COLOR";

// Row of the ordinary key with this HID usage (type 0x20, data 1 = 0), from row 9 on;
// -1 when none (usage 0 never has a row).
int keyboardRowOfUsage(uint8_t usage);
// Row 1..8 of the modifier with this single bit; -1 when `bit` is not one modifier bit.
int modifierRowOfBit(uint8_t bit);
// First row whose code equals `code`; -1 when none.
int rowOfCode(const core::KeyCode& code);
// The language key naming `code`: its row's, COLOR's for 0xA0 0x24; empty when unnamed.
std::string_view languageKeyOfCode(const core::KeyCode& code);

// Modifier option (1 Ctrl, 2 Shift, 3 Alt, 4 Win) of modifier row 1..8: left and right
// give the same option.
inline constexpr int modifierOptionOfRow(int row) { return row % 5 + row / 5; }
// The left-hand modifier bit of option 1..4; 0 for option 0 or none.
uint8_t modifierBitOfOption(int option);

}  // namespace zarvix::keyboard
