#include "keyboard/default_key_table.h"

#include <cstdint>

namespace zarvix::keyboard {

namespace {

constexpr core::KeyCode key(std::uint8_t usage) { return {0x20, 0x00, usage}; }
constexpr core::KeyCode modifier(std::uint8_t bit) { return {0x20, bit, 0x00}; }
constexpr core::KeyCode special(std::uint8_t function) { return {0xA0, function, 0x00}; }
constexpr core::KeyCode macroKey(std::uint8_t number) { return {0xD0, 0xA2, number}; }
constexpr core::KeyCode kNone = key(0x00);

// Six rows of 21 positions.
constexpr std::array<core::KeyCode, lighting::kKeyPositionCount> kTable = {{
    // 0..20: Esc, F1..F12, Print Scr, Scroll Lock, Pause, GM, COLOR, three empty
    key(0x29), key(0x3A), key(0x3B), key(0x3C), key(0x3D), key(0x3E), key(0x3F), key(0x40),
    key(0x41), key(0x42), key(0x43), key(0x44), key(0x45), key(0x46), key(0x47), key(0x48),
    special(0x1B), special(0x24), kNone, kNone, kNone,
    // 21..41: ` 1..9 0 - = BackSpace Insert Home PgUp NumLock Num/ Num* Num-
    key(0x35), key(0x1E), key(0x1F), key(0x20), key(0x21), key(0x22), key(0x23), key(0x24),
    key(0x25), key(0x26), key(0x27), key(0x2D), key(0x2E), key(0x2A), key(0x49), key(0x4A),
    key(0x4B), key(0x53), key(0x54), key(0x55), key(0x56),
    // 42..62: Tab Q W E R T Y U I O P [ ] \ Delete End PgDn Num7 Num8 Num9 K42
    key(0x2B), key(0x14), key(0x1A), key(0x08), key(0x15), key(0x17), key(0x1C), key(0x18),
    key(0x0C), key(0x12), key(0x13), key(0x2F), key(0x30), key(0x31), key(0x4C), key(0x4D),
    key(0x4E), key(0x5F), key(0x60), key(0x61), key(0x32),
    // 63..83: Caps A S D F G H J K L ; ' Enter Num4 Num5 Num6 K132 K131 K151 K150 K133
    key(0x39), key(0x04), key(0x16), key(0x07), key(0x09), key(0x0A), key(0x0B), key(0x0D),
    key(0x0E), key(0x0F), key(0x33), key(0x34), key(0x28), key(0x5C), key(0x5D), key(0x5E),
    key(0x8A), key(0x8B), key(0x90), key(0x91), key(0x88),
    // 84..104: LShift Z X C V B N M < . / RShift Up Num1 Num2 Num3 K56 K14 K45 K107, empty
    modifier(0x02), key(0x1D), key(0x1B), key(0x06), key(0x19), key(0x05), key(0x11), key(0x10),
    key(0x36), key(0x37), key(0x38), modifier(0x20), key(0x52), key(0x59), key(0x5A), key(0x5B),
    key(0x87), key(0x89), key(0x64), key(0x85), kNone,
    // 105..125: LCtrl LWin LAlt Space RAlt FN App RCtrl Left Down Right Num0 Decimal
    //           NumEnter Num+ M1..M5 RWin
    modifier(0x01), modifier(0x08), modifier(0x04), key(0x2C), modifier(0x40), special(0x01),
    key(0x65), modifier(0x10), key(0x50), key(0x51), key(0x4F), key(0x62), key(0x63), key(0x58),
    key(0x57), macroKey(1), macroKey(2), macroKey(3), macroKey(4), macroKey(5), modifier(0x80),
}};

}  // namespace

const std::array<core::KeyCode, lighting::kKeyPositionCount>& defaultKeyTable() { return kTable; }

}  // namespace zarvix::keyboard
