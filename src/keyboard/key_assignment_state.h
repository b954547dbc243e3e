#pragma once

// What the key assignment page shows for one key: the selected function kind and the
// selections and field texts of every function page. The page copies it to and from its
// controls; the model turns it into a key code and back.

#include "core/key_code.h"
#include "keyboard/key_function_tables.h"
#include "profile/profile_records.h"

#include <optional>
#include <string>

namespace zarvix::keyboard {

using profile::KeyListEntry;

inline constexpr int kNoItem = -1;
inline constexpr int kRepeatCountItem = 4;  // of the macro play mode list

struct AssignmentState {
  // None: the function cannot be shown ("keyset_layout" is hidden).
  std::optional<FunctionKind> kind;

  int mouseButton = kNoItem;  // "keyset_mousekey_combo"

  int moveDirection = kNoItem;  // "keyset_mouseswing_combo"
  std::string moveAmount;       // "keyset_mouseswing_num_edit"
  std::string moveFirst;        // "keyset_mouseswing_delay_edit" (high 4 bits)
  std::string moveSecond;       // "keyset_mouseswing_speed_edit" (low 4 bits)

  int wheelDirection = kNoItem;  // "keyset_mousewheel_combo"
  std::string wheelAmount;
  std::string wheelFirst;
  std::string wheelSecond;

  int dpiFunction = kNoItem;  // "keyset_mousedpi_combo"

  std::string fireInterval;  // "keyset_mousefire_interval_edit"
  std::string fireCount;     // "keyset_mousefire_num_edit"

  // "keyset_keyboard_text_edit" shows the language key's text; empty: no key.
  std::string keyName;
  int modifierOption = kNoItem;  // "key_ComBox_check_" 0..4
  core::KeyCode keptCode;        // the code last captured or shown

  int multimedia = kNoItem;  // "keyset_media_combo"
  int system = kNoItem;      // "keyset_system_combo"

  int macro = kNoItem;       // "keyset_macro_combo"
  int macroMode = kNoItem;   // "keyset_macro_over_combo": 0..3 play modes, 4 repeat count
  std::string macroRepeat;   // "keyset_macro_cycle_edit"
  bool macroRepeatShown = false;

  int gunKey = kNoItem;       // "keyset_gunkey_combo"
  int combination = kNoItem;  // "keyset_combokey_combo"

  bool operator==(const AssignmentState&) const = default;
};

}  // namespace zarvix::keyboard
