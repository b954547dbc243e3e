/*
 * Names what a key's current code does, for its button, and turns macro events and recorded keys
 * into label keys and macro events. nameAssignment checks the default code first and then
 * dispatches on the code's type byte. List-backed kinds look their code up in the function tables.
 * Keyboard codes try the combination list before falling back to modifier and key names. Macro
 * codes get a name only while their index lies inside the macro list. Key names come from the key
 * name table, and macroKeyEvent reaches that table from a capture row through nameRowOfCaptureRow.
 */
#include "keyboard/key_assignment_names.h"

#include "keyboard/key_capture_table.h"
#include "keyboard/key_name_table.h"
#include "macro/macro_references.h"
#include "macro/mouse_event_table.h"

namespace zarvix::keyboard {

namespace {

// A row of -1 stands for the kind's own item. It is used for kinds whose codes carry parameters
// rather than a list position, and also when functionRowOf finds no row.
AssignmentName listItem(FunctionKind kind, int row) {
  AssignmentName name;
  name.naming = AssignmentNaming::ListItem;
  name.kind = kind;
  name.row = row;
  return name;
}

// Adds one name for each modifier bit set in data1, in modifier-row order, then the name of the
// key whose usage is in data2. For example, two modifier bits and a known usage give three
// language keys. When nothing matches, naming stays Unnamed.
AssignmentName keyNames(const core::KeyCode& code) {
  AssignmentName name;
  for (int row = kFirstModifierRow; row <= kLastModifierRow; ++row) {
    const uint8_t bit = keyNameTable()[static_cast<std::size_t>(row)].code.data1;
    if ((code.data1 & bit) != 0) name.languageKeys.emplace_back(languageKeyOfRow(row));
  }
  const std::string_view key = languageKeyOfRow(keyboardRowOfUsage(code.data2));
  // An empty key is skipped, so a code carrying only modifiers is named by its modifiers alone.
  if (!key.empty()) name.languageKeys.emplace_back(key);
  if (!name.languageKeys.empty()) name.naming = AssignmentNaming::Keys;
  return name;
}

}  // namespace

std::string ownNameKey(const core::KeyCode& defaultCode) { return std::string(languageKeyOfCode(defaultCode)); }

AssignmentName nameAssignment(const profile::KeyListEntry& entry, int macroCount) {
  const core::KeyCode& code = entry.current;
  // This test comes before the type switch, so a key left at its default shows its own name even
  // when that code would also match a list item.
  if (code == entry.defaultCode) {
    AssignmentName name;
    name.naming = AssignmentNaming::OwnName;
    name.languageKeys.push_back(ownNameKey(entry.defaultCode));
    return name;
  }
  switch (code.type) {
    case 0x10: return listItem(FunctionKind::MouseButton, functionRowOf(mouseButtonTable(), code));
    case 0x11: return listItem(FunctionKind::MouseMove, -1);
    case 0x12: return listItem(FunctionKind::MouseWheel, -1);
    case 0x13: return listItem(FunctionKind::Dpi, functionRowOf(dpiFunctionTable(), code));
    case 0x14: return listItem(FunctionKind::RapidFire, -1);
    case 0x30: return listItem(FunctionKind::Multimedia, functionRowOf(mediaKeyTable(), code));
    case 0x40: return listItem(FunctionKind::System, functionRowOf(systemKeyTable(), code));
    // For gun keys, data1 itself is the list row.
    case 0x72: return listItem(FunctionKind::GunKey, code.data1);
    case 0xB0: return listItem(FunctionKind::Combination, -1);
    case kKeyboardKeyType: {
      const int combination = functionRowOf(comboKeyTable(), code);
      // A keyboard code equal to a combination row is named as that list item rather than as its
      // keys.
      if (combination >= 0) return listItem(FunctionKind::Combination, combination);
      return keyNames(code);
    }
    case macro::kMacroPlayAssignment:
    case macro::kMacroRepeatAssignment: {
      AssignmentName name;
      // A macro index at or past macroCount leaves the name Unnamed, so a button never points past
      // the macro list.
      if (code.data1 < macroCount) {
        name.naming = AssignmentNaming::Macro;
        name.macro = code.data1;
      }
      return name;
    }
    default: {
      AssignmentName name;
      // Any other type is named by the key name table entry for the whole code, if that entry
      // exists.
      const std::string_view key = languageKeyOfCode(code);
      if (!key.empty()) {
        name.naming = AssignmentNaming::Keys;
        name.languageKeys.emplace_back(key);
      }
      return name;
    }
  }
}

std::string macroEventNameKey(const macro::MacroEvent& event) {
  // A button outside 0..255 cannot be narrowed to the byte the tables take, so it gets no label.
  if (event.button < 0 || event.button > 0xFF) return {};
  const auto button = static_cast<uint8_t>(event.button);
  switch (event.type) {
    case macro::kKeyEvent:
      return std::string(languageKeyOfRow(keyboardRowOfUsage(button)));
    case macro::kModifierKeyEvent:
      return std::string(languageKeyOfRow(modifierRowOfBit(button)));
    case macro::kMouseButtonEvent:
      if (auto row = macro::mouseButtonRow(button, event.down)) return std::string(macro::mouseEventTable()[*row].textKey);
      return {};
    case macro::kHorizontalMoveEvent:
    case macro::kVerticalMoveEvent:
      if (auto row = macro::mouseMoveRow(event.type, event.down)) return std::string(macro::mouseEventTable()[*row].textKey);
      return {};
    default:
      return {};
  }
}

std::optional<macro::MacroEvent> macroKeyEvent(int captureRow, bool down) {
  // Only capture rows 0..113 have a name row.
  if (captureRow < 0 || captureRow >= static_cast<int>(kKeyCaptureRowCount)) return std::nullopt;
  const core::KeyCode& code = keyNameTable()[static_cast<std::size_t>(nameRowOfCaptureRow(captureRow))].code;
  macro::MacroEvent event;
  event.down = down;
  // The first eight capture rows are the modifiers: their code keeps the modifier bit in data1,
  // while other keys keep their usage in data2.
  if (captureRow < kModifierCaptureRows) {
    event.type = macro::kModifierKeyEvent;
    event.button = code.data1;
  } else {
    event.type = macro::kKeyEvent;
    event.button = code.data2;
  }
  return event;
}

}  // namespace zarvix::keyboard
