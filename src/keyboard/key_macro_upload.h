#pragma once

// The macros and the key table that go to the device together: the device's macro memory
// holds only the macros that keys use, in key order, and the keys refer to them by their
// place in that list. The profile keeps its own macro numbers.

#include "keyboard/keyboard_records.h"
#include "macro/macro_store.h"
#include "profile/profile_records.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zarvix::keyboard {

using profile::KeyListEntry;

// Distinct macro numbers below `macroCount` that keys with a key slot play, in key order.
std::vector<int> CollectMacroList(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                                  int macroCount);

// On a copy of the key list: for each key with a slot, a macro assignment below
// `macroCount` gets the number's place in `macroList` (appended when missing), one at or
// past it gets the key's default code.
void RenumberForDevice(std::vector<KeyListEntry>& keys, std::vector<int>& macroList,
                       std::span<const uint8_t> keySlots, int macroCount);

// After the macro list shrank: every macro assignment at or past `macroCount` gets the
// default code. True when any key changed (the caller stores the list and refreshes).
// Only for a usable list (MacroStore::ListUsable): an unusable one says nothing about
// which macros exist.
bool RevertMissingMacros(std::vector<KeyListEntry>& keys, int macroCount);

// Keys with a slot that play a macro while `macros` cannot say which macros exist: then
// nothing may be sent (see prepareDeviceUpload).
bool macroKeysHeldBack(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                       const macro::MacroStore& macros);

struct KeyUpload {
  std::vector<int> macroList;            // for UploadMacros
  std::vector<KeyListEntry> keys;        // for UploadKeyTable
};
// Both at once, from the profile's key list.
KeyUpload prepareKeyUpload(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots, int macroCount);

// Each key's current code as the device object takes it: type << 16 | data 1 << 8 | data 2.
std::vector<uint32_t> packedAssignments(std::span<const KeyListEntry> keys);

// The events of the listed macros as the device's macro blob takes them, in list order;
// a macro whose event file is missing has no events. Delays are clamped to 65535.
std::vector<protocol::MacroEvents> macroEventsForUpload(const macro::MacroStore& store, std::span<const int> macroList);

// Everything "save to device" sends, produced together: the macros of the device's memory
// (UploadMacros) and the key codes referring to them (UploadKeyTable), from the macro list
// as `macros` read it. While keys play macros that an unusable list cannot name, `refused`
// is set and nothing is to be sent.
struct DeviceKeyUpload {
  std::vector<int> macroList;
  std::vector<protocol::MacroEvents> macros;
  std::vector<uint32_t> assignments;
  bool refused = false;
  macro::ListState listState = macro::ListState::Usable;
  std::string listPath;
};
DeviceKeyUpload prepareDeviceUpload(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                                    const macro::MacroStore& macros);
// The same with the list file in `macroFolder` read now.
DeviceKeyUpload prepareDeviceUpload(std::span<const KeyListEntry> keys, std::span<const uint8_t> keySlots,
                                    const std::string& macroFolder);

}  // namespace zarvix::keyboard
