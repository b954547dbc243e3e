/*
 * Holds the constant key codes behind the list-backed function lists of the key assignment page,
 * one table per kind. Accessors map a kind to its table and convert between a list index and a
 * code in both directions. In every table a row's index equals its position, so a list selection
 * indexes the table directly.
 */
#include "keyboard/key_function_tables.h"

#include <array>

namespace zarvix::keyboard {

namespace {

// Packs a 16-bit usage under type 0x30 with its low byte in data1 and its high byte in data2.
// Example: usage 0x0183 gives data1 0x83 and data2 0x01.
constexpr FunctionRow media(uint8_t index, uint16_t usage) {
  return {index, {0x30, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)}};
}
constexpr uint8_t kRightCtrl = 0x10;
// Each combination is a type 0x20 code with the kRightCtrl modifier byte and the key's usage in
// data2.
constexpr FunctionRow combo(uint8_t index, uint8_t usage) { return {index, {0x20, kRightCtrl, usage}}; }

// Left, middle, right, forward, back.
constexpr std::array<FunctionRow, 5> kMouseButtons{{
    {0, {0x10, 0x01, 0}}, {1, {0x10, 0x04, 0}}, {2, {0x10, 0x02, 0}}, {3, {0x10, 0x10, 0}}, {4, {0x10, 0x08, 0}},
}};

constexpr std::array<FunctionRow, 3> kDpiFunctions{{
    {0, {0x13, 0x01, 0}}, {1, {0x13, 0x02, 0}}, {2, {0x13, 0x03, 0}},
}};

// Power, sleep, wake.
constexpr std::array<FunctionRow, 3> kSystemKeys{{
    {0, {0x40, 0x01, 0}}, {1, {0x40, 0x02, 0}}, {2, {0x40, 0x04, 0}},
}};

// Media player, play/pause, stop, previous, next, volume down, up, mute, browser home,
// refresh, stop, back, forward, favourites, search, computer, calculator, mail.
constexpr std::array<FunctionRow, 18> kMediaKeys{{
    media(0, 0x0183), media(1, 0x00CD), media(2, 0x00B7), media(3, 0x00B6), media(4, 0x00B5),
    media(5, 0x00EA), media(6, 0x00E9), media(7, 0x00E2), media(8, 0x0223), media(9, 0x0227),
    media(10, 0x0226), media(11, 0x0224), media(12, 0x0225), media(13, 0x022A), media(14, 0x0221),
    media(15, 0x0194), media(16, 0x0192), media(17, 0x018A),
}};

// Right Ctrl with O, N, Z, S, C, X, V, F, A, -, =.
constexpr std::array<FunctionRow, 11> kComboKeys{{
    combo(0, 0x12), combo(1, 0x11), combo(2, 0x1D), combo(3, 0x16), combo(4, 0x06), combo(5, 0x1B),
    combo(6, 0x19), combo(7, 0x09), combo(8, 0x04), combo(9, 0x2D), combo(10, 0x2E),
}};

}  // namespace

std::span<const FunctionRow> mouseButtonTable() { return kMouseButtons; }
std::span<const FunctionRow> dpiFunctionTable() { return kDpiFunctions; }
std::span<const FunctionRow> systemKeyTable() { return kSystemKeys; }
std::span<const FunctionRow> mediaKeyTable() { return kMediaKeys; }
std::span<const FunctionRow> comboKeyTable() { return kComboKeys; }

std::span<const FunctionRow> functionTable(FunctionKind kind) {
  switch (kind) {
    case FunctionKind::MouseButton: return kMouseButtons;
    case FunctionKind::Dpi: return kDpiFunctions;
    case FunctionKind::Multimedia: return kMediaKeys;
    case FunctionKind::System: return kSystemKeys;
    case FunctionKind::Combination: return kComboKeys;
    // Kinds without a list get an empty span, so functionRowAt returns nullptr for any index of
    // theirs.
    default: return {};
  }
}

const FunctionRow* functionRowAt(std::span<const FunctionRow> table, int index) {
  // Checks the index against the table size before indexing, so -1 and past-the-end indexes both
  // give nullptr.
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
  return &table[static_cast<std::size_t>(index)];
}

int functionRowOf(std::span<const FunctionRow> table, const core::KeyCode& code) {
  // This is a linear search that compares whole codes with KeyCode's equality and returns the
  // first matching row.
  for (std::size_t row = 0; row < table.size(); ++row)
    if (table[row].code == code) return static_cast<int>(row);
  return -1;
}

}  // namespace zarvix::keyboard
