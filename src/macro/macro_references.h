#pragma once

// Key assignments that refer to a macro by its number (types 0x70 and 0x71, macro number
// in data 1), and what deleting a macro does to them.

#include "profile/profile_records.h"

#include <vector>

namespace zarvix::macro {

using profile::KeyListEntry;

inline constexpr uint8_t kMacroPlayAssignment = 0x70;
inline constexpr uint8_t kMacroRepeatAssignment = 0x71;

bool isMacroAssignment(const core::KeyCode& code);
// Whether any key's current assignment plays macro `macro`.
bool keyListUsesMacro(const std::vector<KeyListEntry>& keys, int macro);
// After macro `deleted` is gone: keys that played it get their default back, keys that
// played a later macro follow it one number down. True when anything changed.
bool dropMacroReferences(std::vector<KeyListEntry>& keys, int deleted);

}  // namespace zarvix::macro
