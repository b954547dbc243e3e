/*
 * Finds and renumbers key assignments that play a macro by its number when a macro is deleted;
 * only a key's current assignment is looked at, never its default.
 */
#include "macro/macro_references.h"

namespace zarvix::macro {

bool isMacroAssignment(const core::KeyCode& code) {
  return code.type == kMacroPlayAssignment || code.type == kMacroRepeatAssignment;
}

bool keyListUsesMacro(const std::vector<KeyListEntry>& keys, int macro) {
  for (const KeyListEntry& key : keys)
    if (isMacroAssignment(key.current) && key.current.data1 == macro) return true;
  return false;
}

// Example: deleting macro 2 leaves a key on 1 alone, gives a key on 2 its default and moves a key
// on 3 to 2. A negative number changes nothing.
bool dropMacroReferences(std::vector<KeyListEntry>& keys, int deleted) {
  if (deleted < 0) return false;
  bool changed = false;
  for (KeyListEntry& key : keys) {
    if (!isMacroAssignment(key.current)) continue;
    if (key.current.data1 == deleted) {
      key.current = key.defaultCode;
      changed = true;
    } else if (key.current.data1 > deleted) {
      --key.current.data1;
      changed = true;
    }
  }
  return changed;
}

}  // namespace zarvix::macro
