/*
 * Lookup tables for every named key and function, plus the conversions between a table row, its
 * key code, a HID usage, a modifier bit and a language key. kRows holds 143 rows of (virtual key,
 * code). kNames runs parallel one place behind, so name i belongs to row i + 1, and its extra last
 * entry serves only the lighting key. Every lookup is a linear scan of the constant table, so the
 * first matching row wins wherever codes repeat. Callers pass rows or codes in and get rows, bits
 * or string views into static storage out, with -1 or an empty view when nothing matches.
 */
#include "keyboard/key_name_table.h"

#include <array>

namespace zarvix::keyboard {

namespace {

// Windows virtual key, then type, data 1, data 2.
constexpr std::array<KeyNameRow, kKeyNameRowCount> kRows{{
    {0x001, {0x00, 0x00, 0x00}},  // 0 placeholder
    {0x0A2, {0x20, 0x01, 0x00}},  // 1 LCtrl
    {0x0A0, {0x20, 0x02, 0x00}},  // 2 LShift
    {0x0A4, {0x20, 0x04, 0x00}},  // 3 LAlt
    {0x05B, {0x20, 0x08, 0x00}},  // 4 LWin
    {0x0A3, {0x20, 0x10, 0x00}},  // 5 RCtrl
    {0x0A1, {0x20, 0x20, 0x00}},  // 6 RShift
    {0x0A5, {0x20, 0x40, 0x00}},  // 7 RAlt
    {0x05C, {0x20, 0x80, 0x00}},  // 8 RWin
    {0x041, {0x20, 0x00, 0x04}},  // 9 A
    {0x042, {0x20, 0x00, 0x05}},  // 10 B
    {0x043, {0x20, 0x00, 0x06}},  // 11 C
    {0x044, {0x20, 0x00, 0x07}},  // 12 D
    {0x045, {0x20, 0x00, 0x08}},  // 13 E
    {0x046, {0x20, 0x00, 0x09}},  // 14 F
    {0x047, {0x20, 0x00, 0x0A}},  // 15 G
    {0x048, {0x20, 0x00, 0x0B}},  // 16 H
    {0x049, {0x20, 0x00, 0x0C}},  // 17 I
    {0x04A, {0x20, 0x00, 0x0D}},  // 18 J
    {0x04B, {0x20, 0x00, 0x0E}},  // 19 K
    {0x04C, {0x20, 0x00, 0x0F}},  // 20 L
    {0x04D, {0x20, 0x00, 0x10}},  // 21 M
    {0x04E, {0x20, 0x00, 0x11}},  // 22 N
    {0x04F, {0x20, 0x00, 0x12}},  // 23 O
    {0x050, {0x20, 0x00, 0x13}},  // 24 P
    {0x051, {0x20, 0x00, 0x14}},  // 25 Q
    {0x052, {0x20, 0x00, 0x15}},  // 26 R
    {0x053, {0x20, 0x00, 0x16}},  // 27 S
    {0x054, {0x20, 0x00, 0x17}},  // 28 T
    {0x055, {0x20, 0x00, 0x18}},  // 29 U
    {0x056, {0x20, 0x00, 0x19}},  // 30 V
    {0x057, {0x20, 0x00, 0x1A}},  // 31 W
    {0x058, {0x20, 0x00, 0x1B}},  // 32 X
    {0x059, {0x20, 0x00, 0x1C}},  // 33 Y
    {0x05A, {0x20, 0x00, 0x1D}},  // 34 Z
    {0x031, {0x20, 0x00, 0x1E}},  // 35 1
    {0x032, {0x20, 0x00, 0x1F}},  // 36 2
    {0x033, {0x20, 0x00, 0x20}},  // 37 3
    {0x034, {0x20, 0x00, 0x21}},  // 38 4
    {0x035, {0x20, 0x00, 0x22}},  // 39 5
    {0x036, {0x20, 0x00, 0x23}},  // 40 6
    {0x037, {0x20, 0x00, 0x24}},  // 41 7
    {0x038, {0x20, 0x00, 0x25}},  // 42 8
    {0x039, {0x20, 0x00, 0x26}},  // 43 9
    {0x030, {0x20, 0x00, 0x27}},  // 44 0
    {0x00D, {0x20, 0x00, 0x28}},  // 45 Enter
    {0x01B, {0x20, 0x00, 0x29}},  // 46 Esc
    {0x008, {0x20, 0x00, 0x2A}},  // 47 BackSpace
    {0x009, {0x20, 0x00, 0x2B}},  // 48 Tab
    {0x020, {0x20, 0x00, 0x2C}},  // 49 Space
    {0x0BD, {0x20, 0x00, 0x2D}},  // 50 -
    {0x0BB, {0x20, 0x00, 0x2E}},  // 51 =
    {0x0DB, {0x20, 0x00, 0x2F}},  // 52 [
    {0x0DD, {0x20, 0x00, 0x30}},  // 53 ]
    {0x0DC, {0x20, 0x00, 0x31}},  // 54 xiegang
    {0x0BA, {0x20, 0x00, 0x33}},  // 55 ;
    {0x0DE, {0x20, 0x00, 0x34}},  // 56 '
    {0x0C0, {0x20, 0x00, 0x35}},  // 57 `
    {0x0BC, {0x20, 0x00, 0x36}},  // 58 <
    {0x0BE, {0x20, 0x00, 0x37}},  // 59 .
    {0x0BF, {0x20, 0x00, 0x38}},  // 60 /
    {0x014, {0x20, 0x00, 0x39}},  // 61 Caplk
    {0x070, {0x20, 0x00, 0x3A}},  // 62 F1
    {0x071, {0x20, 0x00, 0x3B}},  // 63 F2
    {0x072, {0x20, 0x00, 0x3C}},  // 64 F3
    {0x073, {0x20, 0x00, 0x3D}},  // 65 F4
    {0x074, {0x20, 0x00, 0x3E}},  // 66 F5
    {0x075, {0x20, 0x00, 0x3F}},  // 67 F6
    {0x076, {0x20, 0x00, 0x40}},  // 68 F7
    {0x077, {0x20, 0x00, 0x41}},  // 69 F8
    {0x078, {0x20, 0x00, 0x42}},  // 70 F9
    {0x079, {0x20, 0x00, 0x43}},  // 71 F10
    {0x07A, {0x20, 0x00, 0x44}},  // 72 F11
    {0x07B, {0x20, 0x00, 0x45}},  // 73 F12
    {0x02C, {0x20, 0x00, 0x46}},  // 74 Print Scr
    {0x091, {0x20, 0x00, 0x47}},  // 75 Scroll Lock
    {0x013, {0x20, 0x00, 0x48}},  // 76 Pause
    {0x02D, {0x20, 0x00, 0x49}},  // 77 Insert
    {0x024, {0x20, 0x00, 0x4A}},  // 78 Home
    {0x021, {0x20, 0x00, 0x4B}},  // 79 Page Up
    {0x02E, {0x20, 0x00, 0x4C}},  // 80 Delete
    {0x023, {0x20, 0x00, 0x4D}},  // 81 End
    {0x022, {0x20, 0x00, 0x4E}},  // 82 Page Down
    {0x027, {0x20, 0x00, 0x4F}},  // 83 Right
    {0x025, {0x20, 0x00, 0x50}},  // 84 Left
    {0x028, {0x20, 0x00, 0x51}},  // 85 Down
    {0x026, {0x20, 0x00, 0x52}},  // 86 Up
    {0x090, {0x20, 0x00, 0x53}},  // 87 Num Lock
    {0x06F, {0x20, 0x00, 0x54}},  // 88 Num /
    {0x06A, {0x20, 0x00, 0x55}},  // 89 Num *
    {0x06D, {0x20, 0x00, 0x56}},  // 90 Num -
    {0x06B, {0x20, 0x00, 0x57}},  // 91 Num +
    {0x10D, {0x20, 0x00, 0x58}},  // 92 Num Enter
    {0x061, {0x20, 0x00, 0x59}},  // 93 Num 1
    {0x062, {0x20, 0x00, 0x5A}},  // 94 Num 2
    {0x063, {0x20, 0x00, 0x5B}},  // 95 Num 3
    {0x064, {0x20, 0x00, 0x5C}},  // 96 Num 4
    {0x065, {0x20, 0x00, 0x5D}},  // 97 Num 5
    {0x066, {0x20, 0x00, 0x5E}},  // 98 Num 6
    {0x067, {0x20, 0x00, 0x5F}},  // 99 Num 7
    {0x068, {0x20, 0x00, 0x60}},  // 100 Num 8
    {0x069, {0x20, 0x00, 0x61}},  // 101 Num 9
    {0x060, {0x20, 0x00, 0x62}},  // 102 Num 0
    {0x06E, {0x20, 0x00, 0x63}},  // 103 Decimal
    {0x05D, {0x20, 0x00, 0x65}},  // 104 App
    {0x0E2, {0x20, 0x00, 0x64}},  // 105 K45
    {0x0C1, {0x20, 0x00, 0x87}},  // 106 K56
    {0x0FF, {0x20, 0x00, 0x89}},  // 107 K14
    {0x0C2, {0x20, 0x00, 0x85}},  // 108 K107
    {0x01D, {0x20, 0x00, 0x8B}},  // 109 K131
    {0x0FF, {0x20, 0x00, 0x8A}},  // 110 K132
    {0x0FF, {0x20, 0x00, 0x88}},  // 111 K133
    {0x019, {0x20, 0x00, 0x91}},  // 112 K150
    {0x0FF, {0x20, 0x00, 0x90}},  // 113 K151
    {0x0DC, {0x20, 0x00, 0x32}},  // 114 K42
    {0x0B7, {0x30, 0x92, 0x01}},  // 115 Launch App2
    {0x0AC, {0x30, 0x23, 0x02}},  // 116 Browaer Home
    {0x0B3, {0x30, 0xCD, 0x00}},  // 117 Media Play Pause
    {0x0AA, {0x30, 0x21, 0x02}},  // 118 Browser Search
    {0x0B4, {0x30, 0x8A, 0x01}},  // 119 Launch Mail
    {0x0AF, {0x30, 0xE9, 0x00}},  // 120 Volume Up
    {0x0AD, {0x30, 0xE2, 0x00}},  // 121 Volume Mute
    {0x0B2, {0x30, 0xB7, 0x00}},  // 122 Media Stop
    {0x0AE, {0x30, 0xEA, 0x00}},  // 123 Volume Down
    {0x0AB, {0x30, 0x2A, 0x02}},  // 124 Browser Favorites
    {0x0A7, {0x30, 0x25, 0x02}},  // 125 Browser ForWard
    {0x0A6, {0x30, 0x24, 0x02}},  // 126 Browser Back
    {0x0B1, {0x30, 0xB6, 0x00}},  // 127 Media Prev Track
    {0x0B0, {0x30, 0xB5, 0x00}},  // 128 Media Next Track
    {0x0B6, {0x30, 0x94, 0x01}},  // 129 Computer
    {0x0A8, {0x30, 0x27, 0x02}},  // 130 Browser Refresh
    {0x0A9, {0x30, 0x26, 0x02}},  // 131 wed_stop
    {0x0B5, {0x30, 0x83, 0x01}},  // 132 Launch Media Select
    {0x103, {0x40, 0x01, 0x00}},  // 133 Power
    {0x104, {0x40, 0x02, 0x00}},  // 134 Sleep
    {0x105, {0x40, 0x04, 0x00}},  // 135 Wakeup
    {0x000, {0xD0, 0xA2, 0x01}},  // 136 M1
    {0x000, {0xD0, 0xA2, 0x02}},  // 137 M2
    {0x000, {0xD0, 0xA2, 0x03}},  // 138 M3
    {0x000, {0xD0, 0xA2, 0x04}},  // 139 M4
    {0x000, {0xD0, 0xA2, 0x05}},  // 140 M5
    {0x000, {0xA0, 0x01, 0x00}},  // 141 FN
    {0x000, {0xA0, 0x1B, 0x00}},  // 142 GM
}};

// Offset by one from kRows because row 0 has no name: kNames[0] is row 1's (LCtrl), kNames[8] row
// 9's (A). The last entry, COLOR, lies past every row's index and is reached only through
// kColourKeyName in languageKeyOfCode. The strings are language keys to be looked up, not display
// text, so each must stay exactly as the translation files spell it.
constexpr std::array<std::string_view, kKeyNameCount> kNames{{
    "keyboard_key_LCtrl",
    "keyboard_key_LShift",
    "keyboard_key_LAlt",
    "keyboard_key_LWin",
    "keyboard_key_RCtrl",
    "keyboard_key_RShift",
    "keyboard_key_RAlt",
    "keyboard_key_RWin",
    "keyboard_key_A",
    "keyboard_key_B",
    "keyboard_key_C",
    "keyboard_key_D",
    "keyboard_key_E",
    "keyboard_key_F",
    "keyboard_key_G",
    "keyboard_key_H",
    "keyboard_key_I",
    "keyboard_key_J",
    "keyboard_key_K",
    "keyboard_key_L",
    "keyboard_key_M",
    "keyboard_key_N",
    "keyboard_key_O",
    "keyboard_key_P",
    "keyboard_key_Q",
    "keyboard_key_R",
    "keyboard_key_S",
    "keyboard_key_T",
    "keyboard_key_U",
    "keyboard_key_V",
    "keyboard_key_W",
    "keyboard_key_X",
    "keyboard_key_Y",
    "keyboard_key_Z",
    "keyboard_key_1",
    "keyboard_key_2",
    "keyboard_key_3",
    "keyboard_key_4",
    "keyboard_key_5",
    "keyboard_key_6",
    "keyboard_key_7",
    "keyboard_key_8",
    "keyboard_key_9",
    "keyboard_key_0",
    "keyboard_key_Enter",
    "keyboard_key_Esc",
    "keyboard_key_BackSpace",
    "keyboard_key_Tab",
    "keyboard_key_Space",
    "keyboard_key_-",
    "keyboard_key_=",
    "keyboard_key_[",
    "keyboard_key_]",
    "keyboard_key_xiegang",
    "keyboard_key_;",
    "keyboard_key_'",
    "keyboard_key_`",
    "keyboard_key_<",
    "keyboard_key_.",
    "keyboard_key_/",
    "keyboard_key_Caplk",
    "keyboard_key_F1",
    "keyboard_key_F2",
    "keyboard_key_F3",
    "keyboard_key_F4",
    "keyboard_key_F5",
    "keyboard_key_F6",
    "keyboard_key_F7",
    "keyboard_key_F8",
    "keyboard_key_F9",
    "keyboard_key_F10",
    "keyboard_key_F11",
    "keyboard_key_F12",
    "keyboard_key_Print Scr",
    "keyboard_key_Scroll Lock",
    "keyboard_key_Pause",
    "keyboard_key_Insert",
    "keyboard_key_Home",
    "keyboard_key_Page Up",
    "keyboard_key_Delete",
    "keyboard_key_End",
    "keyboard_key_Page Down",
    "keyboard_key_Right",
    "keyboard_key_Left",
    "keyboard_key_Down",
    "keyboard_key_Up",
    "keyboard_key_Num Lock",
    "keyboard_key_Num /",
    "keyboard_key_Num *",
    "keyboard_key_Num -",
    "keyboard_key_Num +",
    "keyboard_key_Num Enter",
    "keyboard_key_Num 1",
    "keyboard_key_Num 2",
    "keyboard_key_Num 3",
    "keyboard_key_Num 4",
    "keyboard_key_Num 5",
    "keyboard_key_Num 6",
    "keyboard_key_Num 7",
    "keyboard_key_Num 8",
    "keyboard_key_Num 9",
    "keyboard_key_Num 0",
    "keyboard_key_Decimal",
    "keyboard_key_App",
    "keyboard_key_K45",
    "keyboard_key_K56",
    "keyboard_key_K14",
    "keyboard_key_K107",
    "keyboard_key_K131",
    "keyboard_key_K132",
    "keyboard_key_K133",
    "keyboard_key_K150",
    "keyboard_key_K151",
    "keyboard_key_K42",
    "keyboard_key_Launch App2",
    "keyboard_key_Browaer Home",
    "keyboard_key_Media Play Pause",
    "keyboard_key_Browser Search",
    "keyboard_key_Launch Mail",
    "keyboard_key_Volume Up",
    "keyboard_key_Volume Mute",
    "keyboard_key_Media Stop",
    "keyboard_key_Volume Down",
    "keyboard_key_Browser Favorites",
    "keyboard_key_Browser ForWard",
    "keyboard_key_Browser Back",
    "keyboard_key_Media Prev Track",
    "keyboard_key_Media Next Track",
    "keyboard_key_Computer",
    "keyboard_key_Browser Refresh",
    "wed_stop",
    "keyboard_key_Launch Media Select",
    "keyboard_key_Power",
    "keyboard_key_Sleep",
    "keyboard_key_Wakeup",
    "keyboard_key_M1",
    "keyboard_key_M2",
    "keyboard_key_M3",
    "keyboard_key_M4",
    "keyboard_key_M5",
    "keyboard_key_FN",
    "keyboard_key_GM",
    "keyboard_key_COLOR",
}};

}  // namespace

// The whole constant table, placeholder row 0 included, so a row number indexes the span directly.
std::span<const KeyNameRow> keyNameTable() { return kRows; }

// All 143 language keys in kNames order, COLOR included; index i is row i + 1's, not row i's.
std::span<const std::string_view> keyNameKeys() { return kNames; }

// Row 0 and any row at or past 143 give an empty view. The largest row accepted, 142, reads
// kNames[141], so COLOR's entry is never returned here.
std::string_view languageKeyOfRow(int row) {
  if (row < 1 || row >= static_cast<int>(kKeyNameRowCount)) return {};
  // The one-place shift: row 9 reads kNames[8], "keyboard_key_A".
  return kNames[static_cast<std::size_t>(row - 1)];
}

// Reverse lookup from a HID usage to an ordinary key's row, for example usage 0x04 gives row 9 (A)
// and 0x28 gives row 45 (Enter).
int keyboardRowOfUsage(uint8_t usage) {
  // Rejected early because row 0's data 2 is also 0.
  if (usage == 0) return -1;
  // Starts past the modifiers, whose data 1 is non-zero and whose data 2 is 0. Only rows with type
  // 0x20 and data 1 = 0 can match, which the table gives for rows 9..114 alone.
  for (int row = kLastModifierRow + 1; row < static_cast<int>(kKeyNameRowCount); ++row) {
    const core::KeyCode& code = kRows[static_cast<std::size_t>(row)].code;
    if (code.type == kKeyboardKeyType && code.data1 == 0 && code.data2 == usage) return row;
  }
  // Also reached for usages such as 0x32 that no row carries.
  return -1;
}

// Bit 0x04 gives row 3 (LAlt) and 0x40 gives row 7 (RAlt). A combined mask such as 0x03, or 0,
// equals no row's data 1 and gives -1.
int modifierRowOfBit(uint8_t bit) {
  for (int row = kFirstModifierRow; row <= kLastModifierRow; ++row)
    if (kRows[static_cast<std::size_t>(row)].code.data1 == bit) return row;
  return -1;
}

// Compares all three code bytes. Code {0, 0, 0} matches the placeholder row 0, and a code carried
// by two rows returns the lower row.
int rowOfCode(const core::KeyCode& code) {
  for (std::size_t row = 0; row < kRows.size(); ++row)
    if (kRows[row].code == code) return static_cast<int>(row);
  return -1;
}

// Any code with no row, or the all-zero code of row 0, ends in languageKeyOfRow's empty view.
std::string_view languageKeyOfCode(const core::KeyCode& code) {
  // Tested first because this code has no row: rowOfCode would return -1 and the key would come
  // back empty.
  if (code == core::KeyCode{0xA0, 0x24, 0x00}) return kColourKeyName;
  return languageKeyOfRow(rowOfCode(code));
}

// The returned bits equal data 1 of rows 1..4, the left-hand modifiers, so
// modifierRowOfBit(modifierBitOfOption(2)) is row 2 (LShift). The right-hand bits are never
// produced here.
uint8_t modifierBitOfOption(int option) {
  switch (option) {
    case 1: return 0x01;
    case 2: return 0x02;
    case 3: return 0x04;
    case 4: return 0x08;
    // Options 0, 5 and above and negative ones give 0, which matches no modifier row.
    default: return 0;
  }
}

}  // namespace zarvix::keyboard
