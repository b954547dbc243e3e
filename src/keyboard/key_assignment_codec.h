#pragma once

// A key's function between the page and the key code: EncodeAssignment reads the page
// state of the selected kind, ShowAssignment gives the state that shows a code, and
// CaptureKey puts a pressed key into the keyboard-key function.

#include "keyboard/key_assignment_state.h"

#include <cstdint>
#include <string_view>

namespace zarvix::keyboard {

// The integer of an edit field as the page reads it: leading blanks, an optional sign and
// the digits that follow; anything else (or nothing) is 0. Never overflows.
long fieldValue(std::string_view text);

// The new current code of `entry` from the page state. `macroCount` is the number of
// macros in the list: a macro item at or past it counts as none. A list with no item
// selected leaves the code as it was.
core::KeyCode EncodeAssignment(const AssignmentState& state, const KeyListEntry& entry, int macroCount);

// The page state that shows `entry`'s current code. A kind the device does not offer
// (`keyboard`: DPI and gun key) or a code no kind shows (0xA0, 0xD0) gives no kind.
AssignmentState ShowAssignment(const KeyListEntry& entry, int macroCount, bool keyboard = true);

// Selecting kind 6 on the function list: no key, no modifier, a disabled-key code.
void clearKeyboardKey(AssignmentState& state);

// Puts capture row `captureRow` (0..113) into `state` as the keyboard-key function:
// a modifier selects its option (left and right alike) and clears the key; another key
// keeps the selected modifier (option 0 when none) and becomes the key. False for a row
// outside the table (the press is ignored).
bool CaptureKey(AssignmentState& state, int captureRow);

}  // namespace zarvix::keyboard
