#pragma once

// The function lists of the key assignment page, in item order: each item is one key code.
// The item texts come from the skin; the program works with item indexes.

#include "core/key_code.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvix::keyboard {

// User data of the items of the function list, equal to the page index of the function
// pages.
enum class FunctionKind : int {
  Default = 0,
  MouseButton = 1,
  MouseMove = 2,
  MouseWheel = 3,
  Dpi = 4,
  RapidFire = 5,
  KeyboardKey = 6,
  Multimedia = 7,
  System = 8,
  Macro = 9,
  GunKey = 10,
  Combination = 11,
};
inline constexpr int kFunctionKindCount = 12;

// Kinds a keyboard does not offer (its function list hides their items).
inline constexpr bool hiddenForKeyboard(FunctionKind kind) {
  return kind == FunctionKind::Dpi || kind == FunctionKind::GunKey;
}

struct FunctionRow {
  uint8_t index = 0;
  core::KeyCode code;
};

std::span<const FunctionRow> mouseButtonTable();  // 5 rows
std::span<const FunctionRow> dpiFunctionTable();  // 3 rows
std::span<const FunctionRow> systemKeyTable();    // 3 rows
std::span<const FunctionRow> mediaKeyTable();     // 18 rows
std::span<const FunctionRow> comboKeyTable();     // 11 rows

// The list of a list-backed kind (mouse button, DPI, multimedia, system, combination);
// empty for the others.
std::span<const FunctionRow> functionTable(FunctionKind kind);

// The row at `index`; none (nullptr) for -1 or past the end, so an unselected list never
// indexes a table.
const FunctionRow* functionRowAt(std::span<const FunctionRow> table, int index);
// The row whose type, data 1 and data 2 equal `code`'s; -1 when none.
int functionRowOf(std::span<const FunctionRow> table, const core::KeyCode& code);

}  // namespace zarvix::keyboard
