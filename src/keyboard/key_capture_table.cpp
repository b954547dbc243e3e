/*
 * Finds the row of a pressed key in a constant table of 114 keys, laid out in the order of rows
 * 1..114 of the key name table. findCaptureRow tries the most specific identity first: the evdev
 * code derived from the native scan code, then the X11 keysym, then the Qt key with a matching
 * keypad flag, and finally the Qt key alone. Within each step the first matching row in table
 * order wins. findCaptureRowByScanCode looks the same rows up by set-1 make code and extended
 * flag. Both return -1 when no row matches.
 */
#include "keyboard/key_capture_table.h"

namespace zarvix::keyboard {

namespace {

// Set-1 code, extended flag, keysyms, Qt keys, keypad, evdev codes.
constexpr std::array<KeyCaptureRow, kKeyCaptureRowCount> kRows{{
    {0x1D, 0, {0xFFE3}, {0x01000021}, false, {}},  // 1 LCtrl
    {0x2A, 0, {0xFFE1}, {0x01000020}, false, {}},  // 2 LShift
    {0x38, 0, {0xFFE9, 0xFFE7}, {0x01000023}, false, {}},  // 3 LAlt
    {0x5B, 1, {0xFFEB}, {0x01000053, 0x01000022}, false, {}},  // 4 LWin
    {0x1D, 1, {0xFFE4}, {}, false, {}},  // 5 RCtrl
    {0x36, 1, {0xFFE2}, {}, false, {}},  // 6 RShift
    {0x38, 1, {0xFFEA, 0xFE03, 0xFFE8}, {0x01001103}, false, {}},  // 7 RAlt
    {0x5C, 1, {0xFFEC}, {0x01000054}, false, {}},  // 8 RWin
    {0x1E, 0, {0x0061, 0x0041}, {0x00000041}, false, {}},  // 9 A
    {0x30, 0, {0x0062, 0x0042}, {0x00000042}, false, {}},  // 10 B
    {0x2E, 0, {0x0063, 0x0043}, {0x00000043}, false, {}},  // 11 C
    {0x20, 0, {0x0064, 0x0044}, {0x00000044}, false, {}},  // 12 D
    {0x12, 0, {0x0065, 0x0045}, {0x00000045}, false, {}},  // 13 E
    {0x21, 0, {0x0066, 0x0046}, {0x00000046}, false, {}},  // 14 F
    {0x22, 0, {0x0067, 0x0047}, {0x00000047}, false, {}},  // 15 G
    {0x23, 0, {0x0068, 0x0048}, {0x00000048}, false, {}},  // 16 H
    {0x17, 0, {0x0069, 0x0049}, {0x00000049}, false, {}},  // 17 I
    {0x24, 0, {0x006A, 0x004A}, {0x0000004A}, false, {}},  // 18 J
    {0x25, 0, {0x006B, 0x004B}, {0x0000004B}, false, {}},  // 19 K
    {0x26, 0, {0x006C, 0x004C}, {0x0000004C}, false, {}},  // 20 L
    {0x32, 0, {0x006D, 0x004D}, {0x0000004D}, false, {}},  // 21 M
    {0x31, 0, {0x006E, 0x004E}, {0x0000004E}, false, {}},  // 22 N
    {0x18, 0, {0x006F, 0x004F}, {0x0000004F}, false, {}},  // 23 O
    {0x19, 0, {0x0070, 0x0050}, {0x00000050}, false, {}},  // 24 P
    {0x10, 0, {0x0071, 0x0051}, {0x00000051}, false, {}},  // 25 Q
    {0x13, 0, {0x0072, 0x0052}, {0x00000052}, false, {}},  // 26 R
    {0x1F, 0, {0x0073, 0x0053}, {0x00000053}, false, {}},  // 27 S
    {0x14, 0, {0x0074, 0x0054}, {0x00000054}, false, {}},  // 28 T
    {0x16, 0, {0x0075, 0x0055}, {0x00000055}, false, {}},  // 29 U
    {0x2F, 0, {0x0076, 0x0056}, {0x00000056}, false, {}},  // 30 V
    {0x11, 0, {0x0077, 0x0057}, {0x00000057}, false, {}},  // 31 W
    {0x2D, 0, {0x0078, 0x0058}, {0x00000058}, false, {}},  // 32 X
    {0x15, 0, {0x0079, 0x0059}, {0x00000059}, false, {}},  // 33 Y
    {0x2C, 0, {0x007A, 0x005A}, {0x0000005A}, false, {}},  // 34 Z
    {0x02, 0, {0x0031, 0x0021}, {0x00000031, 0x00000021}, false, {}},  // 35 1
    {0x03, 0, {0x0032, 0x0040}, {0x00000032, 0x00000040}, false, {}},  // 36 2
    {0x04, 0, {0x0033, 0x0023}, {0x00000033, 0x00000023}, false, {}},  // 37 3
    {0x05, 0, {0x0034, 0x0024}, {0x00000034, 0x00000024}, false, {}},  // 38 4
    {0x06, 0, {0x0035, 0x0025}, {0x00000035, 0x00000025}, false, {}},  // 39 5
    {0x07, 0, {0x0036, 0x005E}, {0x00000036, 0x0000005E}, false, {}},  // 40 6
    {0x08, 0, {0x0037, 0x0026}, {0x00000037, 0x00000026}, false, {}},  // 41 7
    {0x09, 0, {0x0038, 0x002A}, {0x00000038, 0x0000002A}, false, {}},  // 42 8
    {0x0A, 0, {0x0039, 0x0028}, {0x00000039, 0x00000028}, false, {}},  // 43 9
    {0x0B, 0, {0x0030, 0x0029}, {0x00000030, 0x00000029}, false, {}},  // 44 0
    {0x1C, 0, {0xFF0D}, {0x01000004}, false, {}},  // 45 Enter
    {0x01, 0, {0xFF1B}, {0x01000000}, false, {}},  // 46 Esc
    {0x0E, 0, {0xFF08}, {0x01000003}, false, {}},  // 47 BackSpace
    {0x0F, 0, {0xFF09, 0xFE20}, {0x01000001, 0x01000002}, false, {}},  // 48 Tab
    {0x39, 0, {0x0020}, {0x00000020}, false, {}},  // 49 Space
    {0x0C, 0, {0x002D, 0x005F}, {0x0000002D, 0x0000005F}, false, {}},  // 50 -
    {0x0D, 0, {0x003D, 0x002B}, {0x0000003D, 0x0000002B}, false, {}},  // 51 =
    {0x1A, 0, {0x005B, 0x007B}, {0x0000005B, 0x0000007B}, false, {}},  // 52 [
    {0x1B, 0, {0x005D, 0x007D}, {0x0000005D, 0x0000007D}, false, {}},  // 53 ]
    {0x2B, 0, {0x005C, 0x007C}, {0x0000005C, 0x0000007C}, false, {}},  // 54 xiegang
    {0x27, 0, {0x003B, 0x003A}, {0x0000003B, 0x0000003A}, false, {}},  // 55 ;
    {0x28, 0, {0x0027, 0x0022}, {0x00000027, 0x00000022}, false, {}},  // 56 '
    {0x29, 0, {0x0060, 0x007E, 0xFE50}, {0x00000060, 0x0000007E}, false, {}},  // 57 `
    {0x33, 0, {0x002C, 0x003C}, {0x0000002C, 0x0000003C}, false, {}},  // 58 <
    {0x34, 0, {0x002E, 0x003E}, {0x0000002E, 0x0000003E}, false, {}},  // 59 .
    {0x35, 0, {0x002F, 0x003F}, {0x0000002F, 0x0000003F}, false, {}},  // 60 /
    {0x3A, 0, {0xFFE5}, {0x01000024}, false, {}},  // 61 Caplk
    {0x3B, 0, {0xFFBE}, {0x01000030}, false, {}},  // 62 F1
    {0x3C, 0, {0xFFBF}, {0x01000031}, false, {}},  // 63 F2
    {0x3D, 0, {0xFFC0}, {0x01000032}, false, {}},  // 64 F3
    {0x3E, 0, {0xFFC1}, {0x01000033}, false, {}},  // 65 F4
    {0x3F, 0, {0xFFC2}, {0x01000034}, false, {}},  // 66 F5
    {0x40, 0, {0xFFC3}, {0x01000035}, false, {}},  // 67 F6
    {0x41, 0, {0xFFC4}, {0x01000036}, false, {}},  // 68 F7
    {0x42, 0, {0xFFC5}, {0x01000037}, false, {}},  // 69 F8
    {0x43, 0, {0xFFC6}, {0x01000038}, false, {}},  // 70 F9
    {0x44, 0, {0xFFC7}, {0x01000039}, false, {}},  // 71 F10
    {0x57, 0, {0xFFC8}, {0x0100003A}, false, {}},  // 72 F11
    {0x58, 0, {0xFFC9}, {0x0100003B}, false, {}},  // 73 F12
    {0x37, 1, {0xFF61, 0xFF15}, {0x01000009, 0x0100000A}, false, {}},  // 74 Print Scr
    {0x46, 0, {0xFF14}, {0x01000026}, false, {}},  // 75 Scroll Lock
    {0x45, 0, {0xFF13, 0xFF6B}, {0x01000008}, false, {}},  // 76 Pause
    {0x52, 1, {0xFF63}, {0x01000006}, false, {}},  // 77 Insert
    {0x47, 1, {0xFF50}, {0x01000010}, false, {}},  // 78 Home
    {0x49, 1, {0xFF55}, {0x01000016}, false, {}},  // 79 Page Up
    {0x53, 1, {0xFFFF}, {0x01000007}, false, {}},  // 80 Delete
    {0x4F, 1, {0xFF57}, {0x01000011}, false, {}},  // 81 End
    {0x51, 1, {0xFF56}, {0x01000017}, false, {}},  // 82 Page Down
    {0x4D, 1, {0xFF53}, {0x01000014}, false, {}},  // 83 Right
    {0x4B, 1, {0xFF51}, {0x01000012}, false, {}},  // 84 Left
    {0x50, 1, {0xFF54}, {0x01000015}, false, {}},  // 85 Down
    {0x48, 1, {0xFF52}, {0x01000013}, false, {}},  // 86 Up
    {0x45, 1, {0xFF7F}, {0x01000025}, false, {}},  // 87 Num Lock
    {0x35, 1, {0xFFAF}, {0x0000002F}, true, {}},  // 88 Num /
    {0x37, 0, {0xFFAA}, {0x0000002A}, true, {}},  // 89 Num *
    {0x4A, 0, {0xFFAD}, {0x0000002D}, true, {}},  // 90 Num -
    {0x4E, 0, {0xFFAB}, {0x0000002B}, true, {}},  // 91 Num +
    {0x1C, 1, {0xFF8D}, {0x01000005}, true, {}},  // 92 Num Enter
    {0x4F, 0, {0xFFB1, 0xFF9C}, {0x00000031, 0x01000011}, true, {}},  // 93 Num 1
    {0x50, 0, {0xFFB2, 0xFF99}, {0x00000032, 0x01000015}, true, {}},  // 94 Num 2
    {0x51, 0, {0xFFB3, 0xFF9B}, {0x00000033, 0x01000017}, true, {}},  // 95 Num 3
    {0x4B, 0, {0xFFB4, 0xFF96}, {0x00000034, 0x01000012}, true, {}},  // 96 Num 4
    {0x4C, 0, {0xFFB5, 0xFF9D}, {0x00000035, 0x0100000B}, true, {}},  // 97 Num 5
    {0x4D, 0, {0xFFB6, 0xFF98}, {0x00000036, 0x01000014}, true, {}},  // 98 Num 6
    {0x47, 0, {0xFFB7, 0xFF95}, {0x00000037, 0x01000010}, true, {}},  // 99 Num 7
    {0x48, 0, {0xFFB8, 0xFF97}, {0x00000038, 0x01000013}, true, {}},  // 100 Num 8
    {0x49, 0, {0xFFB9, 0xFF9A}, {0x00000039, 0x01000016}, true, {}},  // 101 Num 9
    {0x52, 0, {0xFFB0, 0xFF9E}, {0x00000030, 0x01000006}, true, {}},  // 102 Num 0
    {0x53, 0, {0xFFAE, 0xFF9F, 0xFFAC}, {0x0000002E, 0x0000002C, 0x01000007}, true, {}},  // 103 Decimal
    {0x5D, 1, {0xFF67}, {0x01000055}, false, {}},  // 104 App
    {0x56, 0, {}, {}, false, {86}},  // 105 K45
    {0x73, 0, {}, {}, false, {89}},  // 106 K56
    {0x7D, 0, {0x00A5}, {0x000000A5}, false, {124}},  // 107 K14
    {0x7E, 0, {}, {}, false, {95, 121}},  // 108 K107
    {0x7B, 0, {0xFF22}, {0x01001122}, false, {94}},  // 109 K131
    {0x79, 0, {0xFF23}, {0x01001123}, false, {92}},  // 110 K132
    {0x70, 0, {0xFF27}, {0x01001127}, false, {93}},  // 111 K133
    {0x71, 0, {0xFF34}, {0x01001134}, false, {123}},  // 112 K150
    {0x72, 0, {0xFF31}, {0x01001131}, false, {122}},  // 113 K151
    {0x2B, 0, {}, {}, false, {}},  // 114 K42
}};

// True when `wanted` is one of the values in a row's fixed-size array. Unused slots hold 0, so a
// wanted value of 0 is rejected first. Without that check, every row with a spare slot would match
// a key whose identity was reported as unknown (0).
template <std::size_t N, typename T>
bool holds(const std::array<T, N>& values, uint32_t wanted) {
  if (wanted == 0) return false;
  // The arrays hold at most three values, so this scan is short.
  for (T value : values)
    if (value == wanted) return true;
  return false;
}

// Returns the index of the first of the 114 rows for which the predicate holds, scanning in table
// order, or -1 when none does. The order decides which row wins when several rows share an
// identity, so moving rows changes which key is found.
int firstRow(auto&& matches) {
  for (std::size_t row = 0; row < kRows.size(); ++row)
    if (matches(kRows[row])) return static_cast<int>(row);
  return -1;
}

}  // namespace

// The span views the static constexpr array, so it stays valid for the whole run of the program.
std::span<const KeyCaptureRow> keyCaptureTable() { return kRows; }

int findCaptureRow(const PressedKey& key) {
  // A native scan code of 0 means unknown. Codes at or below the offset would give 0 or wrap
  // around in the unsigned subtraction, so only codes above the offset are used. Example: native
  // scan code 94 gives evdev 86, which is found in the K45 row.
  if (key.nativeScanCode > kEvdevOffset) {
    const uint32_t evdev = key.nativeScanCode - kEvdevOffset;
    // Only the extra keys at the end of the table carry evdev codes, so for most keys this pass
    // finds nothing and falls through to the keysym.
    const int row = firstRow([&](const KeyCaptureRow& r) { return holds(r.evdevCodes, evdev); });
    if (row >= 0) return row;
  }
  if (key.nativeVirtualKey != 0) {
    // Keysyms tell left and right modifiers apart. Some rows list more than one keysym, and any of
    // them finds the row.
    const int row = firstRow([&](const KeyCaptureRow& r) { return holds(r.keysyms, key.nativeVirtualKey); });
    if (row >= 0) return row;
  }
  // A Qt key of 0 or below is treated as unknown, so the key is not in the table.
  if (key.qtKey <= 0) return -1;
  // After the check the value is positive, so the unsigned conversion keeps it unchanged.
  const auto qtKey = static_cast<uint32_t>(key.qtKey);
  // This first Qt pass requires the keypad flag to match. The digit 1 shares its Qt key with Num
  // 1, for example: with the keypad flag this pass returns the Num 1 row, and without it the row
  // of 1.
  const int row = firstRow([&](const KeyCaptureRow& r) { return r.keypad == key.keypad && holds(r.qtKeys, qtKey); });
  if (row >= 0) return row;
  // This fallback ignores the flag, for a key whose Qt key appears only in rows carrying the other
  // keypad value.
  return firstRow([&](const KeyCaptureRow& r) { return holds(r.qtKeys, qtKey); });
}

int findCaptureRowByScanCode(uint8_t scanCode, bool extended) {
  // The extended flag must be compared as well, because rows share make codes (the table gives
  // Enter and Num Enter the same code). `extended != 0` turns the stored byte into a bool. Where
  // both code and flag repeat, as for the xiegang row and K42, the earlier row is always returned.
  return firstRow([&](const KeyCaptureRow& r) { return r.scanCode == scanCode && (r.extended != 0) == extended; });
}

}  // namespace zarvix::keyboard
