#pragma once

// Deleting a macro without breaking any profile: every profile document of the device kind
// is renumbered (keys that played the macro get their default back, later macros move one
// number down), then the macro leaves the list and its event file is deleted.

#include "macro/macro_references.h"
#include "macro/macro_store.h"

#include <string>
#include <vector>

namespace zarvix::macro {

struct MacroDeletion {
  bool deleted = false;
  int index = -1;                             // the number the macro had when deleted
  bool activeKeysChanged = false;             // the caller saves and sends its key list
  std::vector<std::string> changedProfiles;   // documents rewritten
  std::string failedPath;                     // what could not be written or read (then nothing changed)
};

// `activeKeys` is the device's key list of the active profile (document `activeProfilePath`,
// which is skipped among `profilePaths`: the caller saves it). The store is read again
// first and `index` follows its entry; nothing happens when the entry is gone, nor while
// the list cannot be used (then `failedPath` names it). When a document or the list
// cannot be written, the documents already rewritten are put back, `activeKeys` is left as
// it was and the macro stays.
MacroDeletion deleteMacroEverywhere(MacroStore& store, int index, std::vector<KeyListEntry>& activeKeys,
                                    const std::vector<std::string>& profilePaths,
                                    const std::string& activeProfilePath);

}  // namespace zarvix::macro
