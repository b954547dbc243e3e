#pragma once

// What a key button says about its key, and the labels of macro events. The names are
// language keys; list items are named by their kind and row, whose texts the skin holds.

#include "core/key_code.h"
#include "keyboard/key_function_tables.h"
#include "macro/macro_event.h"
#include "profile/profile_records.h"

#include <optional>
#include <string>
#include <vector>

namespace zarvix::keyboard {

enum class AssignmentNaming {
  OwnName,   // the code is the key's default: its own name
  Keys,      // modifier names, then the key's name (`languageKeys`, joined with "+")
  ListItem,  // the item `row` of the list of `kind` (-1: the kind's own item)
  Macro,     // the macro `macro` of the macro list
  Unnamed,   // a disabled key, or a code with no name
};

struct AssignmentName {
  AssignmentNaming naming = AssignmentNaming::Unnamed;
  std::vector<std::string> languageKeys;
  FunctionKind kind = FunctionKind::Default;
  int row = -1;
  int macro = -1;
  bool operator==(const AssignmentName&) const = default;
};

// The language key of the key's own name (the name of its default code); empty if none.
std::string ownNameKey(const core::KeyCode& defaultCode);

// How the current assignment of `entry` is named. A macro past the end of the list has no
// name.
AssignmentName nameAssignment(const profile::KeyListEntry& entry, int macroCount);

// The label of a macro event row: the key's name (types 9 and 10), the mouse event table's
// text key (types 1, 4, 5); empty for anything else, so an unknown button still shows.
std::string macroEventNameKey(const macro::MacroEvent& event);

// The event a recorded key press or release becomes: a modifier (capture rows 0..7) is
// "Type" 9 with its bit, another key "Type" 10 with its usage. None for a row outside the
// table.
std::optional<macro::MacroEvent> macroKeyEvent(int captureRow, bool down);

}  // namespace zarvix::keyboard
